; No b, bx lr or pop {pc} follows: the literal has no pool.
	ldr	r0,=5
	bx	r1
