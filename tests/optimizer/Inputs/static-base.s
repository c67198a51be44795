; C Compiler for Cortex-M3 (TAVLIN Software)
	xdef	_g
_g:
FL:
	push	{r4,lr}
	ldr	r1,[r9,_x]
	adds	r1,#1
	ldr	r2,[r9,_x]
	adds	r0,r1,r2
	use	[r0]
	pop	{r4,pc}
FL:
	xdef	_h
_h:
FL:
	push	{r4,lr}
	ldr	r1,[r9,_x]
	str	r1,[r4]
	ldr	r2,[r9,_x]
	adds	r0,r1,r2
	use	[r0]
	pop	{r4,pc}
FL:
	xdef	_k
_k:
FL:
	push	{r4,lr}
	ldr	r1,[r9,_y+4]
	ldrb	r2,[r9,_y]
	str	r1,[r9,_y+8]
	strh	r2,[r9,_y+2]
	adds	r0,r1,r2
	use	[r0]
	pop	{r4,pc}
FL:
