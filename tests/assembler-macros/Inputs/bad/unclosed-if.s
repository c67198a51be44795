	if	1
	dc.b	1
