; Ten bytes of code and a few of data, all different, for checksum tables whose ranges only
; placement settles; the data refers to the table so that the linker builds it.
	xref	__ckdesc__
	switch	.text
	dc.b	0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A
	switch	.data
	dc.b	0x11,0x22,0x33
	dc.l	__ckdesc__
