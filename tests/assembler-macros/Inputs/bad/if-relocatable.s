	if	x
x:	dc.b	1
	endif
