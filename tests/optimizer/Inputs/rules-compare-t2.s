; C Compiler for Cortex-M3 (compare rules and IT blocks of Thumb-2 code)
	switch	.text
; a single-bit test: and, compare with the bit, beq becomes ands and bne
	xdef	_bit
_bit:
FL:
	and	r0,r0,#4
	cmp	r0,#4
	beq	L1
	movs	r0,#1
L1:
	use	[r0]
	bx	lr
FL:
; with #0 the compare and ands both always set Z: the test stays
	xdef	_bitzero
_bitzero:
FL:
	and	r0,r0,#0
	cmp	r0,#0
	beq	L2
	movs	r0,#1
L2:
	use	[r0]
	bx	lr
FL:
; a compare with zero and a short forward beq become cbz
	xdef	_cbz
_cbz:
FL:
	ldr	r1,[r0]
	cmp	r1,#0
	beq	L3
	adds	r0,#4
L3:
	use	[r0]
	bx	lr
FL:
; a mask of at most 127 leaves a signed byte alone; 200 does not
	xdef	_mask
_mask:
FL:
	and	r1,r0,#100
	sxtb	r1
	and	r0,r0,#200
	sxtb	r0
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; a conditional branch over two moves: an IT block
	xdef	_itthen
_itthen:
FL:
	cmp	r0,r1
	bge	L4
	mov	r0,r1
	add	r0,r0,r2
L4:
	use	[r0]
	bx	lr
FL:
; then and else parts
	xdef	_itelse
_itelse:
FL:
	cmp	r0,r1
	beq	L5
	mov	r0,r2
	b	L6
L5:
	mov	r0,r3
L6:
	use	[r0]
	bx	lr
FL:
; the else part ends with a jump to the join: it moves into the IT block all the same
	xdef	_itjump
_itjump:
FL:
	cmp	r2,#0
	beq	L11
	cmp	r0,r1
	beq	L7
	mov	r0,r2
	b	L8
L7:
	mov	r0,r3
	b	L8
L11:
	adds	r0,#1
L8:
	use	[r0]
	bx	lr
FL:
; ... not when another line falls into the else part
	xdef	_itfall
_itfall:
FL:
	cmp	r2,#0
	bne	L18
	cmp	r0,r1
	beq	L16
	mov	r0,r2
	b	L17
L18:
	adds	r0,#2
L16:
	mov	r0,r3
	b	L17
L19:
	adds	r0,#5
L17:
	use	[r0]
	bx	lr
FL:
; a halfword table whose cases are near: a byte table with a filler entry
	xdef	_table
_table:
FL:
	cmp	r0,#2
	bhi	L24
	tbh	[pc,r0,lsl #1]
L20:
VL:
	do.w	L21-L20
	do.w	L22-L20
	do.w	L23-L20
	movs	r0,#9
L21:
	movs	r0,#1
	use	[r0]
	bx	lr
L22:
	movs	r0,#2
	use	[r0]
	bx	lr
L23:
	movs	r0,#3
	use	[r0]
	bx	lr
L24:
	movs	r0,#4
	use	[r0]
	bx	lr
FL:
