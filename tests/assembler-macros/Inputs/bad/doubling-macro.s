d:	macro
	if \1<40
	d \1+1
	d \1+1
	endif
	endm
	d 0
