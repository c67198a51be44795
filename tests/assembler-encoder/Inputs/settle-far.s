; the conditional branch takes the long form; the literal after it stays word-aligned
	ldr	r0,lit
	beq	far
	ds.b	258
far:	bx	lr
	ds.b	2
lit:	dc.l	1
