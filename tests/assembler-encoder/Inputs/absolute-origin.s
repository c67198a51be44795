; Absolute section based at an address that is not word-aligned: branch offsets count from
; absolute addresses and the literal pool is aligned by address, not by offset.
	org	0x1002
	ldr	r0,=0x55
	bl	fn
	beq	fn
fn:	bx	lr
