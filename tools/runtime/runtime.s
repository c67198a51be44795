; Stand-in for the target C library's runtime routines that compiled code calls (test fixture).
;
; The contract of every routine: operands in r0 (r0:r1 for a double) and r1 (r2:r3), the
; result in r0 (r0:r1); a double has its high word in the first register. A routine writes only
; the registers its row of the optimizer's table names, and the flags; r12 and every other
; register keep their values. Division truncates toward zero; a division by zero gives 0 and
; the dividend as remainder. c_fcmp and c_dcmp set the flags of a cmp of two integers ordered
; like the operands (-0 equals 0; an unordered pair compares as greater). c_ftol and c_dtol
; truncate toward zero, exact modulo 2^32 from -2^31 to 2^32, saturating beyond.
;
; This object holds the integer routines only: a program without float or double links it
; without the IEEE code. The float and double routines (c_f..., c_d...) are in softfloat.s,
; whose entries come from float_entries.inc.
	xdef	c_ldiv, c_lmod, c_ludv, c_lumd, c_jtab

; ----- Integer division -------------------------------------------------------------------

; r0 / r1 unsigned, r1 not 0: quotient in r0, remainder in r1; writes r2 and r3.
udivmod:
	movs	r2,#0			; quotient
	movs	r3,#1			; the quotient bit the divisor stands for
ud_align:
	cmp	r1,r0
	bhs	ud_step
	cmp	r1,#0
	blt	ud_step			; the divisor's top bit is set: it cannot grow
	lsls	r1,r1,#1
	lsls	r3,r3,#1
	b	ud_align
ud_step:
	cmp	r0,r1
	blo	ud_next
	subs	r0,r0,r1
	orrs	r2,r3
ud_next:
	lsrs	r1,r1,#1
	lsrs	r3,r3,#1
	bne	ud_step
	movs	r1,r0
	movs	r0,r2
	bx	lr

c_ludv:
	cmp	r1,#0
	beq	ludv_zero
	push	{r2,r3,lr}
	bl	udivmod
	pop	{r2,r3,pc}
ludv_zero:
	movs	r0,#0
	bx	lr

c_lumd:
	cmp	r1,#0
	beq	lumd_zero
	push	{r2,r3,lr}
	bl	udivmod
	movs	r0,r1
	pop	{r2,r3,pc}
lumd_zero:
	bx	lr

; Signed: divide the magnitudes; the quotient takes the sign of the operands' product, the
; remainder that of the dividend.
c_ldiv:
	cmp	r1,#0
	beq	ludv_zero
	push	{r2,r3,r4,lr}
	movs	r4,r0
	eors	r4,r1			; bit 31: the quotient is negative
	cmp	r0,#0
	bge	ldiv_n
	negs	r0,r0
ldiv_n:
	cmp	r1,#0
	bge	ldiv_d
	negs	r1,r1
ldiv_d:
	bl	udivmod
	cmp	r4,#0
	bge	ldiv_done
	negs	r0,r0
ldiv_done:
	pop	{r2,r3,r4,pc}

c_lmod:
	cmp	r1,#0
	beq	lumd_zero
	push	{r2,r3,r4,lr}
	movs	r4,r0			; bit 31: the remainder is negative
	cmp	r0,#0
	bge	lmod_n
	negs	r0,r0
lmod_n:
	cmp	r1,#0
	bge	lmod_d
	negs	r1,r1
lmod_d:
	bl	udivmod
	movs	r0,r1
	cmp	r4,#0
	bge	lmod_done
	negs	r0,r0
lmod_done:
	pop	{r2,r3,r4,pc}

; ----- Switch dispatch --------------------------------------------------------------------

; The table of halfword entries follows the call: entry r0 holds half the distance from the
; table's start to the case.
c_jtab:
	push	{r1}
	mov	r1,lr
	subs	r1,#1			; the table's start (the return address without the Thumb bit)
	lsls	r0,r0,#1
	ldrh	r0,[r1,r0]
	lsls	r0,r0,#1
	adds	r0,r0,r1
	adds	r0,#1
	pop	{r1}
	bx	r0
