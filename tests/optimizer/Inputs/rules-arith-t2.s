; C Compiler for Cortex-M3
	switch	.text
K:	equ	100
; and with 0, with 255 and with two masks in a row
	xdef	_and
_and:
FL:
	and	r2,#0
	and	r3,r1,#255
	and	r0,r1,#0xF0
	and	r0,#0x3C
	add	r0,r2
	add	r0,r3
	use	[r0]
	bx	lr
FL:
; orr and eor with 0, two orr masks in a row and an orr after a constant move
	xdef	_orr
_orr:
FL:
	orr	r0,#0
	eor	r2,r1,#0
	orr	r0,#0x10
	orr	r0,#0x01
	mov	r3,#0x40
	orr	r3,#0x02
	eor	r0,#0x0F
	eor	r0,#0x03
	add	r0,r2
	add	r0,r3
	use	[r0]
	bx	lr
FL:
; eor r0,r1,r2 twice is once; and with the inverted register as destination is bic
	xdef	_eor3
_eor3:
FL:
	eor	r0,r1,r2
	eor	r0,r1,r2
	mvn	r3,r2
	and	r3,r1
	orr	r0,r3
	use	[r0]
	bx	lr
FL:
; an addition to the base after a load through it is the load's post-index
	xdef	_post
_post:
FL:
	ldr	r2,[r0]
	add	r0,#4
	ldr	r3,[r0]
	add	r0,r2,r3
	use	[r0]
	bx	lr
FL:
; a product added at once is mla; subtracted, mls; the product read later stays a mul
	xdef	_mla
_mla:
FL:
	mul	r3,r1,r2
	add	r0,r3
	mul	r3,r1,r2
	sub	r0,r0,r3
	mul	r2,r1,r1
	add	r0,r0,r2
	add	r0,r2
	use	[r0]
	bx	lr
FL:
; a shift feeding an add is its shifted operand; into an extension, a rotation
	xdef	_shift
_shift:
FL:
	lsl	r3,r1,#2
	add	r0,r0,r3
	lsr	r3,r2,#8
	uxtb	r2,r3
	add	r0,r2
	use	[r0]
	bx	lr
FL:
; bfc of the upper 24 bits is uxtb; two adjacent clears are one; a clear after uxtb above it goes
	xdef	_bfc
_bfc:
FL:
	bfc	r0,#8,#24
	bfc	r1,#4,#4
	bfc	r1,#8,#4
	uxth	r2,r2
	bfc	r2,#16,#8
	add	r0,r1
	add	r0,r2
	use	[r0]
	bx	lr
FL:
; a bfi whose field the next bfi of the register overwrites goes; ubfx into a copy
	xdef	_bfi
_bfi:
FL:
	bfi	r0,r1,#4,#8
	bfi	r0,r2,#4,#8
	ubfx	r3,r1,#2,#5
	mov	r2,r3
	add	r0,r2
	use	[r0]
	bx	lr
FL:
; an addw of a frame offset or of a named constant takes the constant added after it; a sum of
; 0 leaves a copy
	xdef	_addw
_addw:
FL:
	sub	sp,#16
OFST:	set	16
	addw	r0,sp,#OFST-12
	add	r0,#4
	addw	r1,sp,#OFST-8
	sub	r1,#8
	addw	r2,r1,#K+2
	sub	r2,#5
	addw	r3,r1,#K
	adds	r3,#3
	add	r0,r1
	add	r0,r2
	add	r0,r3
	add	sp,#16
	use	[r0]
	bx	lr
FL:
; ... not when the flags of the added constant are read
	xdef	_addwflags
_addwflags:
FL:
	addw	r0,r1,#K
	adds	r0,#1
	bne	L9
	movs	r0,#7
L9:
	use	[r0]
	bx	lr
FL:
