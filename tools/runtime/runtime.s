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
