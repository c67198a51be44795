	beq	far
	ds.b	298
far:	bx	lr
