; data, storage, alignment, origin and offset directives (assembled with -f 0x55)
	switch	.data
	dc.w	"abc"
	dc.w	"a"
	dc.l	"abcdef"
	dc.b	-1,255,'x'
	align	4
	dc.b	1
	align	4,$ee
	even
	dc.b	2
	even	$77
	ds.w	2
	dcb.w	2,$1234
	dcb.b	3,7
	org	$30
	dc.b	$aa
	offset	0
o1:	ds.l	1
o2:	ds.w	1
o3:
	dc.b	o1,o2,o3
	dc.l	o3
