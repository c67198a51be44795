	repeat	-1
	dc.b	1
	endr
