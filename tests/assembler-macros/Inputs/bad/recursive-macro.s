r:	macro
	r
	endm
	r
