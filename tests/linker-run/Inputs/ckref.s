; Refers to the checksum table so that the linker builds it.
	xdef	_checksum_table
	switch	.data
_checksum_table:
	dc.l	__ckdesc__
	xref	__ckdesc__
