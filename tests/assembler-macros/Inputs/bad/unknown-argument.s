m:	macro	\a
	dc.b	\nope
	endm
	m	1
