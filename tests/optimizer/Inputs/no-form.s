; C Compiler for Cortex-M0 (TAVLIN Software)
	switch	.text
	xdef	_nf
_nf:
FL:
	push	{r4,r5,r6,r7,lr}
	cmp	r0,r1
	sdiv	r0,r0,r1
	bcs	L2
	adds	r0,r1
	adds	r0,r2
	adds	r0,r3
	adds	r0,r4
	adds	r0,r5
	adds	r0,r6
	adds	r0,r7
L2:
	use	[r0]
	pop	{r4,r5,r6,r7,pc}
FL:
	end
