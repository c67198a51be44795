; C Compiler for Cortex-M0
	switch	.text
; a move overwritten before any read goes
	xdef	_m0
_m0:
FL:
	mov	r0,r1
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; a value stored and read back at once: the word load goes, the byte load keeps its extension
	xdef	_m1
_m1:
FL:
	adds	r0,#9
	str	r0,[r1,#4]
	ldr	r0,[r1,#4]
	strb	r0,[r1,#8]
	ldrb	r0,[r1,#8]
	use	[r0]
	bx	lr
FL:
; s.b=1; q=&s; q->b=2; return s.b: the store through r3 may reach s.b, the reload stays
	xdef	_alias
_alias:
FL:
	mov	r3,r1
	movs	r0,#1
	strb	r0,[r1,#4]
	movs	r2,#2
	strb	r2,[r3,#4]
	ldrb	r0,[r1,#4]
	use	[r0]
	bx	lr
FL:
; the second load of one place takes the first one's register
	xdef	_m2
_m2:
FL:
	ldr	r2,[r0,#8]
	ldr	r1,[r0,#8]
	subs	r0,r1,r2
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; a stored halfword loaded again into another register: a zero extension of the stored one
	xdef	_m3
_m3:
FL:
	strh	r2,[r0,#6]
	movs	r3,#1
	ldrh	r1,[r0,#6]
	adds	r0,r1,r3
	use	[r0]
	bx	lr
FL:
; mov r2,r2 goes; movs r2,r2 whose Z is read is a compare
	xdef	_m4z
_m4z:
FL:
	mov	r2,r2
	movs	r2,r2
	beq	L1
	movs	r0,#1
	use	[r0]
	bx	lr
L1:
	movs	r0,#2
	use	[r0]
	bx	lr
FL:
; movs r1,r1 whose C is read stays: a compare would set C
	xdef	_m4c
_m4c:
FL:
	movs	r0,#1
	movs	r1,r1
	bcs	L3
	adds	r0,#4
L3:
	use	[r0]
	bx	lr
FL:
; a copy used as an address: the line takes the source, the copy goes
	xdef	_m4addr
_m4addr:
FL:
	mov	r3,r1
	ldr	r0,[r3,#4]
	use	[r0]
	bx	lr
FL:
; the copy's source was computed just before: the computation writes the copy's register
	xdef	_m4back
_m4back:
FL:
	ldr	r3,[r1]
	mov	r0,r3
	movs	r1,#0
	adds	r1,r0
	use	[r0,r1]
	bx	lr
FL:
; mov r1,r0; movs r0,#7; adds r2,r1,#3: the copy keeps the old r0
	xdef	_m5src
_m5src:
FL:
	mov	r1,r0
	movs	r0,#7
	adds	r2,r1,#3
	muls	r0,r2
	use	[r0]
	bx	lr
FL:
; a swap of r1 and r2 through r0 right after r1 was computed
	xdef	_e7
_e7:
FL:
	adds	r1,r3,#1
	mov	r0,r1
	mov	r1,r2
	mov	r2,r0
	subs	r0,r1,r2
	use	[r0]
	bx	lr
FL:
; the same constant again: a copy of the first register, or nothing when it is that register
	xdef	_c5
_c5:
FL:
	movs	r1,#200
	adds	r0,r1
	movs	r3,#200
	adds	r0,r3
	movs	r1,#200
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; small constants from the pool: movs when the value fits a byte
	xdef	_t2
_t2:
FL:
	push	{r4,lr}
	sub	sp,#12
OFST:	set	12
	ldr	r0,=OFST+8
	ldr	r1,=OFST+250
	ldr	r2,=77
	ldr	r3,=300
	adds	r0,r1
	adds	r0,r2
	adds	r0,r3
	add	sp,#12
	use	[r0]
	pop	{r4,pc}
FL:
; the return address copied back just before the frame goes: the return goes through the copy
	xdef	_m4ret
_m4ret:
FL:
	sub	sp,#8
	mov	r12,lr
	bl	_m4callee
	adds	r0,#1
	mov	lr,r12
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; a loaded value stored and copied: the load and the store take the copy's register
	xdef	_m4st
_m4st:
FL:
	ldr	r3,[r1]
	str	r3,[r1,#8]
	mov	r0,r3
	adds	r0,#1
	use	[r0]
	bx	lr
FL:
; ... not when the source is read again after the copy
	xdef	_m4stlive
_m4stlive:
FL:
	ldr	r3,[r1]
	str	r3,[r1,#8]
	mov	r0,r3
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; copies of sp: the earlier copy still holds sp
	xdef	_m4spb
_m4spb:
FL:
	mov	r1,sp
	adds	r0,r1
	mov	r2,sp
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; the earlier copy was changed since, the later register untouched: one copy of sp serves both
	xdef	_m4spc
_m4spc:
FL:
	mov	r1,sp
	adds	r1,#4
	adds	r0,r1
	mov	r2,sp
	adds	r2,#8
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; ... and when the later register was used between: through a free register
	xdef	_m4spd
_m4spd:
FL:
	mov	r1,sp
	adds	r1,#4
	adds	r0,r1
	movs	r2,#3
	adds	r0,r2
	mov	r2,sp
	adds	r2,#8
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; a constant of two lines again in another register: a copy of the first
	xdef	_c5pair
_c5pair:
FL:
	movs	r1,#1
	lsls	r1,r1,#10
	adds	r0,r1
	movs	r2,#1
	lsls	r2,r2,#10
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; ... rewritten between: a free register keeps it
	xdef	_c5free
_c5free:
FL:
	movs	r1,#1
	lsls	r1,r1,#10
	adds	r0,r1
	movs	r1,#5
	adds	r0,r1
	movs	r1,#1
	lsls	r1,r1,#10
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; ... rewritten between, the second register untouched: it takes the copy at once
	xdef	_c5early
_c5early:
FL:
	movs	r1,#1
	lsls	r1,r1,#10
	adds	r0,r1
	movs	r1,#5
	adds	r0,r1
	movs	r3,#1
	lsls	r3,r3,#10
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; the second constant is finished differently, or every low register is busy: both stay
	xdef	_c5differ
_c5differ:
FL:
	movs	r1,#1
	lsls	r1,r1,#10
	adds	r0,r1
	movs	r2,#1
	lsls	r2,r2,#11
	adds	r0,r2
	movs	r1,#7
	adds	r0,r1
	adds	r2,r3
	movs	r2,#7
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; a copy whose register a load then writes from an address that does not read it: the copy goes
	xdef	_m4load
_m4load:
FL:
	push	{r3,lr}
	movs	r1,#0
	pop	{r0}
	ldr	r1,[r3]
	movs	r0,#0
	use	r0,r1
	bl	_f
	pop	{r3,pc}
FL:
