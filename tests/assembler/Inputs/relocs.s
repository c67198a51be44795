; relocation records of every kind the core writes on its own
	xref	ext
	xdef	start
start:	dc.w	$bf00
	dc.w	$bf00
	bl	ext
	switch	.data
	dc.l	ext+4
	dc.l	start+2
	ds.b	70000
	dc.l	far
	dc.l	0,0,0
	switch	.bss
far:	ds.l	1
