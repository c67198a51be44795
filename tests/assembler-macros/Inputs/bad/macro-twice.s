m:	macro
	endm
m:	macro
	endm
