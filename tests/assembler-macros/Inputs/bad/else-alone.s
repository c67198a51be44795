	dc.b	1
	else
