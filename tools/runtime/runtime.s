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
; The IEEE arithmetic itself is GNU libgcc's (softfloat.s), called through the wrappers below,
; which move the operands into its order (low word first) and keep the registers it may change.
	xdef	c_ldiv, c_lmod, c_ludv, c_lumd, c_jtab
	xdef	c_fadd, c_fsub, c_fmul, c_fdiv, c_fneg, c_fcmp, c_ftol, c_ltof, c_ultof, c_ftod
	xdef	c_dadd, c_dsub, c_dmul, c_ddiv, c_dneg, c_dcmp, c_dtol, c_dtof, c_ltod, c_ultod
	xref	sffadd, sffsub, sffmul, sffdiv, sfdadd, sfdsub, sfdmul, sfddiv
	xref	sff2iz, sff2uiz, sfd2iz, sfd2uiz, sfi2f, sfui2f, sfi2d, sfui2d, sff2d, sfd2f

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

; ----- Single precision -------------------------------------------------------------------

; A call of a libgcc routine that may write r0-r3 and r12: the ones the row does not name are
; kept by the caller of this macro.
fcall:	macro
	push	{r2,r3,r4,lr}
	mov	r4,r12
	bl	\1
	mov	r12,r4
	pop	{r2,r3,r4,pc}
	endm

c_fadd:	fcall	sffadd
c_fsub:	fcall	sffsub
c_fmul:	fcall	sffmul
c_fdiv:	fcall	sffdiv

c_fneg:
	push	{r1}
	movs	r1,#1
	lsls	r1,r1,#31
	eors	r0,r1
	pop	{r1}
	bx	lr

; r0 only: r1 is kept too.
fcall1:	macro
	push	{r1,r2,r3,r4,lr}
	mov	r4,r12
	bl	\1
	mov	r12,r4
	pop	{r1,r2,r3,r4,pc}
	endm

c_ltof:	fcall1	sfi2f
c_ultof:
	fcall1	sfui2f

; Values from 2^31 up go through the unsigned conversion, so that unsigned targets get them.
c_ftol:
	push	{r1,r2,r3,r4,lr}
	mov	r4,r12
	movs	r1,#0x9e
	lsls	r1,r1,#23		; 2^31 as a float
	cmp	r0,r1
	bge	ftol_unsigned		; positive and at least 2^31 (also NaN and infinity)
	bl	sff2iz
	b	ftol_done
ftol_unsigned:
	bl	sff2uiz
ftol_done:
	mov	r12,r4
	pop	{r1,r2,r3,r4,pc}

; r0 to r0:r1, high word first.
c_ftod:
	push	{r2,r3,r4,lr}
	mov	r4,r12
	bl	sff2d
	mov	r12,r4
	mov	r4,r0
	mov	r0,r1
	mov	r1,r4
	pop	{r2,r3,r4,pc}

; Flags of a cmp of two integers in the order of the floats r0 and r1; r0 and r1 are kept.
c_fcmp:
	push	{r0,r1,r2,r3}
	movs	r2,#0xff
	lsls	r2,r2,#24		; a NaN's doubled bits lie above this
	lsls	r3,r0,#1
	cmp	r3,r2
	bhi	fcmp_unordered
	lsls	r3,r1,#1
	cmp	r3,r2
	bhi	fcmp_unordered
	cmp	r0,#0			; sign and magnitude to two's complement: -0 becomes 0
	bge	fcmp_a
	lsls	r0,r0,#1
	lsrs	r0,r0,#1
	negs	r0,r0
fcmp_a:
	cmp	r1,#0
	bge	fcmp_b
	lsls	r1,r1,#1
	lsrs	r1,r1,#1
	negs	r1,r1
fcmp_b:
	cmp	r0,r1			; then 1, 2 or 3 against 2: right for signed and unsigned tests
	blt	fcmp_less
	beq	fcmp_equal
fcmp_unordered:
	movs	r2,#3
	b	fcmp_set
fcmp_less:
	movs	r2,#1
	b	fcmp_set
fcmp_equal:
	movs	r2,#2
fcmp_set:
	movs	r3,#2
	cmp	r2,r3
	pop	{r0,r1,r2,r3}
	bx	lr

; ----- Double precision -------------------------------------------------------------------

; Swaps the words of a register pair through r4.
swap:	macro
	mov	r4,\1
	mov	\1,\2
	mov	\2,r4
	endm

dcall:	macro
	push	{r4,lr}
	mov	r4,r12
	push	{r4}
	swap	r0,r1
	swap	r2,r3
	bl	\1
	swap	r0,r1
	pop	{r4}
	mov	r12,r4
	pop	{r4,pc}
	endm

c_dadd:	dcall	sfdadd
c_dsub:	dcall	sfdsub
c_dmul:	dcall	sfdmul
c_ddiv:	dcall	sfddiv

c_dneg:
	push	{r1}
	movs	r1,#1
	lsls	r1,r1,#31
	eors	r0,r1			; the sign is in the high word
	pop	{r1}
	bx	lr

; r0:r1 to r0 (r1 may change).
c_dtof:
	push	{r2,r3,r4,lr}
	mov	r4,r12
	push	{r4}
	swap	r0,r1
	bl	sfd2f
	pop	{r4}
	mov	r12,r4
	pop	{r2,r3,r4,pc}

c_dtol:
	push	{r2,r3,r4,lr}
	mov	r4,r12
	push	{r4}
	ldr	r2,=0x41e00000		; high word of 2^31
	cmp	r0,r2
	swap	r0,r1			; mov leaves the flags alone
	bge	dtol_unsigned
	bl	sfd2iz
	b	dtol_done
dtol_unsigned:
	bl	sfd2uiz
dtol_done:
	pop	{r4}
	mov	r12,r4
	pop	{r2,r3,r4,pc}

; r0 to r0:r1, high word first.
dfrom:	macro
	push	{r2,r3,r4,lr}
	mov	r4,r12
	push	{r4}
	bl	\1
	swap	r0,r1
	pop	{r4}
	mov	r12,r4
	pop	{r2,r3,r4,pc}
	endm

c_ltod:	dfrom	sfi2d
c_ultod:
	dfrom	sfui2d

; Flags of a cmp of two integers in the order of the doubles r0:r1 and r2:r3; all registers
; are kept.
c_dcmp:
	push	{r0,r1,r2,r3,r4,r5,r6,r7}
	ldr	r4,=0xffe00000		; a NaN's doubled high word lies above this, or on it
	lsls	r5,r0,#1
	cmp	r5,r4
	bhi	dcmp_unordered
	bne	dcmp_a_ok
	cmp	r1,#0
	bne	dcmp_unordered
dcmp_a_ok:
	lsls	r5,r2,#1
	cmp	r5,r4
	bhi	dcmp_unordered
	bne	dcmp_b_ok
	cmp	r3,#0
	bne	dcmp_unordered
dcmp_b_ok:
	cmp	r0,#0			; sign and magnitude to 64-bit two's complement
	bge	dcmp_a
	lsls	r0,r0,#1
	lsrs	r0,r0,#1
	movs	r5,#0
	negs	r1,r1
	sbcs	r5,r0
	movs	r0,r5
dcmp_a:
	cmp	r2,#0
	bge	dcmp_b
	lsls	r2,r2,#1
	lsrs	r2,r2,#1
	movs	r5,#0
	negs	r3,r3
	sbcs	r5,r2
	movs	r2,r5
dcmp_b:
	cmp	r0,r2			; high words signed, then low words unsigned
	blt	dcmp_less
	bgt	dcmp_unordered
	cmp	r1,r3
	blo	dcmp_less
	beq	dcmp_equal
dcmp_unordered:
	movs	r6,#3			; greater, or unordered
	b	dcmp_set
dcmp_less:
	movs	r6,#1
	b	dcmp_set
dcmp_equal:
	movs	r6,#2
dcmp_set:
	movs	r7,#2
	cmp	r6,r7
	pop	{r0,r1,r2,r3,r4,r5,r6,r7}
	bx	lr
