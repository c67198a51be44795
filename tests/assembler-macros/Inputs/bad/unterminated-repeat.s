	repeat	2
	dc.b	2
