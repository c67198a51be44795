; Flag-consuming arithmetic, logic and the high-register forms.
	ldr	r0,=0xFFFFFFFF
	movs	r1,#1
	adds	r2,r0,r1		; 0, carry set
	adcs	r2,r1			; 0 + 1 + carry = 2
	movs	r3,#0
	sbcs	r3,r1			; 0 - 1 - 1 (no carry out of adcs) = -2
	ldr	r4,=0xF0F0
	movs	r5,#0xFF
	bics	r4,r5			; 0xF000
	eors	r5,r4			; 0xF0FF
	mvns	r6,r5			; 0xFFFF0F00
	mov	r8,r6
	add	r8,r1
	mov	r7,r8			; 0xFFFF0F01
	cmp	r7,r6			; greater (unsigned), positive difference
	bkpt	#0
	b	.end			; (places the literals)
.end:
