; C Compiler for Cortex-M0 (compare and extension rules)
	switch	.text
; the same compare on every path before: the second one goes
	xdef	_c0same
_c0same:
FL:
	cmp	r0,r1
	beq	L1
	mov	r2,r3
	cmp	r0,r1
	bcs	L2
	movs	r0,#5
	use	[r0]
	bx	lr
L1:
	movs	r0,#6
	use	[r0]
	bx	lr
L2:
	movs	r0,#7
	use	[r0]
	bx	lr
FL:
; a compare whose flags nobody reads goes
	xdef	_c0dead
_c0dead:
FL:
	cmp	r0,r1
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; muls writes N and Z only: bcs still reads the compare's C, which stays
	xdef	_c0mul
_c0mul:
FL:
	cmp	r0,r1
	muls	r2,r3
	bcs	L3
	movs	r0,#1
	use	[r0]
	bx	lr
L3:
	movs	r0,#2
	use	[r0]
	bx	lr
FL:
; compare with zero after adds: adds set N and Z already
	xdef	_c1adds
_c1adds:
FL:
	adds	r0,r1
	cmp	r0,#0
	beq	L4
	movs	r0,#1
L4:
	use	[r0]
	bx	lr
FL:
; a move of the compared register becomes movs
	xdef	_c1mov
_c1mov:
FL:
	mov	r2,r0
	cmp	r0,#0
	bne	L5
	movs	r2,#9
L5:
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; a producer without flags takes its flag-setting form
	xdef	_c1add
_c1add:
FL:
	add	r0,r1
	cmp	r0,#0
	bmi	L6
	movs	r0,#3
L6:
	use	[r0]
	bx	lr
FL:
; bvs reads V, which the compare clears: it stays
	xdef	_c1vs
_c1vs:
FL:
	adds	r0,r1
	cmp	r0,#0
	bvs	L7
	movs	r0,#1
L7:
	use	[r0]
	bx	lr
FL:
; cmp #0 sets C: bcs after it does not read the subtraction's carry
	xdef	_c1carry
_c1carry:
FL:
	subs	r0,r1
	cmp	r0,#0
	bcs	L8
	movs	r0,#1
L8:
	use	[r0]
	bx	lr
FL:
; a byte load is already zero-extended
	xdef	_e0byte
_e0byte:
FL:
	ldrb	r0,[r0]
	uxtb	r0
	use	[r0]
	bx	lr
FL:
; a halfword load under a byte extension becomes a byte load
	xdef	_e0half
_e0half:
FL:
	ldrh	r0,[r0]
	uxtb	r0
	use	[r0]
	bx	lr
FL:
; the wider load's value is stored too: it keeps its width
	xdef	_e0used
_e0used:
FL:
	ldrh	r2,[r0]
	str	r2,[r1]
	uxtb	r2
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; a frame offset: 50 is in a halfword load's reach but not a byte load's (31): it keeps its
; width; 18 is in both: it narrows
	xdef	_e0frame
_e0frame:
FL:
OFST:	set	52
	mov	r0,sp
	ldrh	r1,[r0,OFST-2]
	uxtb	r0,r1
	use	[r0]
	bx	lr
FL:
	xdef	_e0framenear
_e0framenear:
FL:
OFST:	set	20
	mov	r0,sp
	ldrh	r1,[r0,OFST-2]
	uxtb	r0,r1
	use	[r0]
	bx	lr
FL:
; no signed byte load with an offset on the Cortex-M0: the extension stays
	xdef	_e1m0
_e1m0:
FL:
	ldrb	r0,[r0]
	sxtb	r0
	use	[r0]
	bx	lr
FL:
; a narrowed load keeps the sign: ldrsb, never ldrb
	xdef	_e1narrow
_e1narrow:
FL:
	ldrh	r0,[r0,r1]
	sxtb	r0
	use	[r0]
	bx	lr
FL:
; (signed char)(u >> 24): bit 7 may be set, the extension stays
	xdef	_e1shift
_e1shift:
FL:
	lsrs	r0,#24
	sxtb	r0
	use	[r0]
	bx	lr
FL:
; (signed char)(u >> 25) is already in range
	xdef	_e1shift25
_e1shift25:
FL:
	lsrs	r0,#25
	sxtb	r0
	use	[r0]
	bx	lr
FL:
; (unsigned short)(unsigned char)x: the narrower extension decides, the wider goes
	xdef	_e0nested
_e0nested:
FL:
	uxtb	r0
	uxth	r0
	use	[r0]
	bx	lr
FL:
; (unsigned char)(unsigned short)x: the earlier, wider extension goes
	xdef	_e0wide
_e0wide:
FL:
	uxth	r0
	uxtb	r0
	use	[r0]
	bx	lr
FL:
; a small constant needs no extension; a two-operand one becomes a move
	xdef	_e0const
_e0const:
FL:
	movs	r1,#200
	uxtb	r0,r1
	use	[r0]
	bx	lr
FL:
; uxth r1,r1 is uxth r1
	xdef	_e0same
_e0same:
FL:
	uxth	r1,r1
	mov	r0,r1
	use	[r0]
	bx	lr
FL:
; the extension of a copy reads the copied register
	xdef	_e2copy
_e2copy:
FL:
	mov	r1,r0
	uxtb	r0,r1
	use	[r0]
	bx	lr
FL:
; an extension before a small addition and the same extension after it
	xdef	_e4add
_e4add:
FL:
	uxtb	r0
	adds	r0,#3
	uxtb	r0
	use	[r0]
	bx	lr
FL:
; shifted left by 24, the upper bits of the extension are never read
	xdef	_e5shift
_e5shift:
FL:
	uxtb	r0
	lsls	r0,#24
	use	[r0]
	bx	lr
FL:
; lsls #24 puts bit 8 into C, which the branch reads: the extension stays
	xdef	_e5carry
_e5carry:
FL:
	uxtb	r0
	lsls	r0,#24
	bcs	L9
	movs	r0,#1
L9:
	use	[r0]
	bx	lr
FL:
; a byte store of the extended register, dead after
	xdef	_e5store
_e5store:
FL:
	uxtb	r1
	strb	r1,[r0]
	use	[r0]
	bx	lr
FL:
; asrs #3 of the extended byte: only its carry, bit 2, is read: the extension goes; where Z is
; read (the upper bits count) it stays
	xdef	_e5asrs
_e5asrs:
FL:
	uxtb	r2,r1
	asrs	r2,#3
	bcs	L30
	movs	r0,#1
L30:
	use	[r0]
	bx	lr
FL:
	xdef	_e5asrsz
_e5asrsz:
FL:
	sxtb	r2,r1
	asrs	r2,#3
	beq	L31
	movs	r0,#1
L31:
	use	[r0]
	bx	lr
FL:
; the extension of a source made needless by the extension of the sum
	xdef	_e6src
_e6src:
FL:
	uxth	r1
	adds	r0,r1
	sxth	r0
	use	[r0]
	bx	lr
FL:
; a byte counter from 10 down to 0 needs no extension
	xdef	_d1loop
_d1loop:
FL:
	movs	r3,#10
	movs	r2,#0
L10:
	adds	r2,r0
	subs	r3,#1
	uxtb	r3
	cmp	r3,#0
	bne	L10
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; a counter starting at 0 wraps to 255 through the extension: it stays
	xdef	_d1zero
_d1zero:
FL:
	movs	r3,#0
	movs	r2,#0
L11:
	adds	r2,r0
	subs	r3,#1
	uxtb	r3
	cmp	r3,#0
	bne	L11
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
