; put(x): writes x as eight hexadecimal digits and a newline through semihosting, so that a
; program run on the emulator prints what the host build of the same source prints.
	xdef	_put
_put:
	push	{r4,r5,lr}
	sub	sp,#12
	mov	r4,sp
	movs	r1,#28
next:
	mov	r2,r0
	lsrs	r2,r1
	movs	r3,#15
	ands	r2,r3
	adds	r2,#48
	cmp	r2,#58
	blo	digit
	adds	r2,#39
digit:
	strb	r2,[r4]
	adds	r4,#1
	subs	r1,#4
	bpl	next
	movs	r2,#10
	strb	r2,[r4]
	movs	r2,#0
	strb	r2,[r4,1]
	mov	r1,sp
	movs	r0,#4
	bkpt	#0xab
	add	sp,#12
	pop	{r4,r5,pc}
