; C Compiler for Cortex-M0 (TAVLIN Software)
	xdef	_p
_p:
FL:
	push	{r4,lr}
	movs	r3,#7
	ldr	r0,[r1]
	ldr	r2,[r0]
	adds	r2,r3
	movs	r0,r2
	use	[r0]
	pop	{r4,pc}
FL:
	xdef	_q
_q:
FL:
	push	{r4,lr}
	movs	r3,#7
VL:
	ldr	r0,[r1]
	ldr	r2,[r0]
	adds	r2,r3
	movs	r0,r2
	use	[r0]
	pop	{r4,pc}
FL:
	xdef	_s
_s:
FL:
	push	{r4,lr}
	str	r3,[r4]
	ldr	r0,[r1]
	ldr	r2,[r0]
	movs	r0,r2
	use	[r0]
	pop	{r4,pc}
FL:
