	dc.b	1
m:	macro
	dc.b	2
