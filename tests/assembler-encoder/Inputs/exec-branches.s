; A loop, long conditional branches taken and not taken, calls and returns, literal pools
; after pop {pc} and bx lr.
	movs	r0,#0
	movs	r1,#10
loop:	adds	r0,r0,r1
	subs	r1,#1
	bne	loop			; r0 = 55
	cmp	r0,#54
	beq	wrong			; long form, not taken
	cmp	r0,#55
	beq	right			; long form, taken
wrong:	movs	r7,#0xEE
	bkpt	#1
	ds.b	400
right:	bl	func
	bl	leaf
	movs	r6,#1
	bkpt	#0
func:	push	{r4,lr}
	ldr	r4,=0xDEADBEEF
	mov	r2,r4
	pop	{r4,pc}
leaf:	ldr	r3,=0x12345678
	bx	lr
