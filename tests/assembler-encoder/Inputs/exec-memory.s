; Loads and stores of each width, sp-relative, push and pop.
	ldr	r0,=0x20000000
	ldr	r1,=0x80FF7F01
	str	r1,[r0,#4]
	ldrb	r2,[r0,#5]		; 0x7F
	ldrh	r3,[r0,#6]		; 0x80FF
	movs	r4,#7
	ldrsb	r4,[r0,r4]		; 0x80 sign-extended
	movs	r5,#6
	ldrsh	r5,[r0,r5]		; 0x80FF sign-extended
	strb	r1,[r0,#8]
	strh	r1,[r0,#10]
	ldr	r6,[r0,#8]		; 0x7F010001
	push	{r1,r2}
	pop	{r7}			; r1
	sub	sp,#4
	str	r3,[sp,#4]
	ldr	r1,[sp,#4]		; 0x80FF
	add	sp,#8
	movs	r2,#0x20
	stm	r0!,{r1,r2}
	subs	r0,#8
	ldm	r0,{r0,r2}		; r0 = 0x80FF, r2 = 0x20
	b	done
done:	bkpt	#0
