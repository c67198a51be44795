; Word-aligned load whose pool would land 1024 bytes ahead: one word past the limit.
	ldr	r0,=0x11223344
	ds.b	1022
	b	next
next:	bx	lr
