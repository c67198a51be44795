r2:	macro
	r2
	r2
	endm
	r2
