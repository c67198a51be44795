; C Compiler for Cortex-M0
	switch	.text
; two constant additions are one; a subtraction and an addition of the same constant nothing
	xdef	_a1
_a1:
FL:
	adds	r0,#4
	adds	r0,#3
	subs	r1,#4
	adds	r1,#4
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; the carry of the second addition is read: the two additions stay apart
	xdef	_a1carry
_a1carry:
FL:
	adds	r0,#4
	adds	r0,#3
	bcs	L1
	movs	r0,#0
L1:
	use	[r0]
	bx	lr
FL:
; nothing added: the two-operand line goes, the three-operand line is a move
	xdef	_a1zero
_a1zero:
FL:
	adds	r0,#0
	adds	r2,r1,#0
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; Z of an addition and subtraction that cancel is read: cmp #0 gives it
	xdef	_a1cmp
_a1cmp:
FL:
	subs	r0,#4
	adds	r0,#4
	beq	L2
	movs	r0,#1
L2:
	use	[r0]
	bx	lr
FL:
; a result nobody reads goes
	xdef	_t0dead
_t0dead:
FL:
	adds	r2,r0,r1
	lsls	r3,r2,#2
	movs	r0,#5
	use	[r0]
	bx	lr
FL:
; a copy folded into the operation after it: immediates up to 7 only in M0 mode
	xdef	_t0copy
_t0copy:
FL:
	mov	r2,r1
	adds	r2,#3
	mov	r3,r1
	adds	r3,#9
	adds	r0,r2,r3
	use	[r0]
	bx	lr
FL:
; op rD,rD,X is op rD,X; the result copied at once is computed into the copy
	xdef	_t0short
_t0short:
FL:
	adds	r0,r0,r1
	adds	r1,r0
	mov	r0,r1
	use	[r0]
	bx	lr
FL:
; not r1 and r0: bics when the inverted register dies; with the and writing it, only Thumb-2
	xdef	_n0
_n0:
FL:
	mvns	r2,r1
	ands	r0,r2
	mvns	r3,r1
	ands	r3,r0
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; a swap by three eors right after r0 was computed
	xdef	_x2
_x2:
FL:
	adds	r0,r2,r3
	eors	r0,r1
	eors	r1,r0
	eors	r0,r1
	subs	r0,r1
	use	[r0]
	bx	lr
FL:
; and twice is once; eor twice is not
	xdef	_twice
_twice:
FL:
	ands	r0,r1
	ands	r0,r1
	eors	r0,r2
	eors	r0,r2
	use	[r0]
	bx	lr
FL:
; the and of a byte and a zero-extended halfword: the halfword's extension is not needed
	xdef	_a3
_a3:
FL:
	ldrb	r2,[r0]
	uxth	r1,r1
	ands	r1,r2
	mov	r0,r1
	use	[r0]
	bx	lr
FL:
; r0 & 0xF0 & 0x3C through r3: one mask
	xdef	_a4
_a4:
FL:
	movs	r3,#240
	ands	r0,r3
	movs	r3,#60
	ands	r0,r3
	use	[r0]
	bx	lr
FL:
