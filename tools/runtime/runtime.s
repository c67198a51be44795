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

; Restoring division unrolled over the 32 quotient bits: r0 the dividend, becoming the
; remainder; r1 the divisor; r2 collects the quotient bits; r3 scratch. A search on the
; dividend's high bits finds (to within one) the highest quotient bit and enters the chain
; there, so a small quotient costs a few steps instead of 32. Each routine has its own copy of
; the chain, above its entry: the common short searches branch back only a few steps.

; One step for quotient bit \1 (1 to 31); \2 prefixes the labels. The bit is set (carry from
; cmp or subs) when the divisor shifted by \1 fits into what is left of the dividend.
dstep:	macro
\2e\1:	lsrs	r3,r0,#\1
	cmp	r3,r1
	bcc	\2s\1
	lsls	r3,r1,#\1
	subs	r0,r0,r3
\2s\1:	adcs	r2,r2
	endm

; The chain from bit 31 down to bit 0; falls through with the quotient in r2, the remainder
; in r0.
dchain:	macro
	dstep	31,\1
	dstep	30,\1
	dstep	29,\1
	dstep	28,\1
	dstep	27,\1
	dstep	26,\1
	dstep	25,\1
	dstep	24,\1
	dstep	23,\1
	dstep	22,\1
	dstep	21,\1
	dstep	20,\1
	dstep	19,\1
	dstep	18,\1
	dstep	17,\1
	dstep	16,\1
	dstep	15,\1
	dstep	14,\1
	dstep	13,\1
	dstep	12,\1
	dstep	11,\1
	dstep	10,\1
	dstep	9,\1
	dstep	8,\1
	dstep	7,\1
	dstep	6,\1
	dstep	5,\1
	dstep	4,\1
	dstep	3,\1
	dstep	2,\1
	dstep	1,\1
\1e0:	cmp	r0,r1
	bcc	\1s0
	subs	r0,r0,r1
\1s0:	adcs	r2,r2
	endm

; The search, for a dividend at least the divisor (the quotient is not 0) and r2 cleared:
; (r0 >> k) < r1 says the quotient is below 2^k. Small quotients are tested first. A divisor
; of 0 passes every test and ends at the top, where it goes to \2 instead of the chain.
dsearch:	macro
	lsrs	r3,r0,#2
	cmp	r3,r1
	blo	\1e1
	lsrs	r3,r0,#4
	cmp	r3,r1
	blo	\1e3
	lsrs	r3,r0,#8
	cmp	r3,r1
	bhs	\1t8
	lsrs	r3,r0,#6
	cmp	r3,r1
	blo	\1e5
	b	\1e7
\1t8:	lsrs	r3,r0,#16
	cmp	r3,r1
	bhs	\1t16
	lsrs	r3,r0,#12
	cmp	r3,r1
	bhs	\1t12
	lsrs	r3,r0,#10
	cmp	r3,r1
	blo	\1e9
	b	\1e11
\1t12:	lsrs	r3,r0,#14
	cmp	r3,r1
	blo	\1e13
	b	\1e15
\1t16:	lsrs	r3,r0,#24
	cmp	r3,r1
	bhs	\1t24
	lsrs	r3,r0,#20
	cmp	r3,r1
	bhs	\1t20
	lsrs	r3,r0,#18
	cmp	r3,r1
	blo	\1e17
	b	\1e19
\1t20:	lsrs	r3,r0,#22
	cmp	r3,r1
	blo	\1e21
	b	\1e23
\1t24:	lsrs	r3,r0,#28
	cmp	r3,r1
	bhs	\1t28
	lsrs	r3,r0,#26
	cmp	r3,r1
	blo	\1e25
	b	\1e27
\1t28:	lsrs	r3,r0,#30
	cmp	r3,r1
	blo	\1e29
	cmp	r1,#0
	beq	\2
	b	\1e31
	endm

	dchain	ud
	movs	r0,r2
	pop	{r2,r3,pc}
ud_zero:
	movs	r0,#0
	pop	{r2,r3,pc}
; Signed with both operands positive: the unsigned division.
c_ldiv:
	cmp	r0,#0
	blt	ldiv_signed
	cmp	r1,#0
	ble	ldiv_signed
c_ludv:
	cmp	r0,r1
	blo	ludv_zero		; the quotient is 0
	push	{r2,r3,lr}
	movs	r2,#0
	dsearch	ud,ud_zero
ludv_zero:
	movs	r0,#0
	bx	lr

	dchain	um
um_done:
	pop	{r2,r3,pc}
c_lmod:
	cmp	r0,#0
	blt	lmod_signed
	cmp	r1,#0
	ble	lmod_signed
c_lumd:
	cmp	r0,r1
	blo	lumd_done		; the remainder is the dividend
	push	{r2,r3,lr}
	movs	r2,#0
	dsearch	um,um_done		; a divisor of 0 leaves the dividend
lumd_done:
	bx	lr

; Signed with an operand negative: divide the magnitudes; the quotient takes the sign of the
; operands' product, the remainder that of the dividend. r4 holds the sign.
	dchain	sd
sd_sign:
	movs	r0,r2
	cmp	r4,#0
	bge	sd_done
	negs	r0,r0
sd_done:
	pop	{r2,r3,r4,pc}
ldiv_signed:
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
	movs	r2,#0
	cmp	r0,r1
	blo	sd_sign			; the quotient is 0
	dsearch	sd,sd_sign

	dchain	sm
sm_sign:
	cmp	r4,#0
	bge	sm_done
	negs	r0,r0
sm_done:
	pop	{r2,r3,r4,pc}
lmod_signed:
	cmp	r1,#0
	beq	lumd_done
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
	movs	r2,#0
	cmp	r0,r1
	blo	sm_sign			; the remainder is the dividend
	dsearch	sm,sm_sign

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
