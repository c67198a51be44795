	dc.b	1
	spc	1000000000
	dc.b	2
