; C Compiler for Cortex-M0 (TAVLIN Software)
	switch	.text
	xdef	_lf
_lf:
FL:
	push	{r4,r5,r6,r7,lr}
	cmp	r0,r1
	mov	r2,#300
	add	r3,r0,#0
	mov	r0,#-5
	ror	r3,r3,#4
	bcs	L2
	movs	r0,r3
L2:
	use	[r0]
	pop	{r4,r5,r6,r7,pc}
FL:
	end
