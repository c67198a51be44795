m:	macro
	endif
	mexit
	endm
	if	1
	m
