	repeat	2
m:	macro
	endm
	endr
