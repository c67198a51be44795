; C Compiler for Cortex-M0 (TAVLIN Software)
	switch	.text
	xdef	_m
_m:
FL:
	push	{r4,lr}
	ldr	r0,=_data
	ldr	r1,[r0,#200]
	ldrsb	r2,[r0,#1]
	str	r1,[sp,#1024]
	mov	r8,r0
	ldrsh	r3,[r8,#6]
	strb	r1,[r0,#40]
	adds	r0,#8
	ldr	r4,[r0,#-4]
	ldr	r0,[sp,#1024]
	adds	r0,r2
	adds	r0,r3
	adds	r0,r4
	use	[r0]
	pop	{r4,pc}
FL:
	xref	_data
	end
