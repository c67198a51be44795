; C Compiler for Cortex-M0 (TAVLIN Software)
	switch	.text
	xdef	_sp
_sp:
FL:
	push	{r4,r5,r6,r7,lr}
	cmp	r0,r1
	ror	r0,r0,#4
	add	r1,r1,#1000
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
