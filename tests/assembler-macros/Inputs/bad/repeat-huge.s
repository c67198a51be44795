	repeat	1000000000
	dc.b	0
	endr
