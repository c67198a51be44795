x:	repeat	x
	dc.b	1
	endr
