m:	macro
	dc.b	\3
	endm
	m	1,2
