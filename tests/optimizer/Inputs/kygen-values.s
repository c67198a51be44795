; C Compiler for Cortex-M0 (TAVLIN Software)
; Parser V4.10.14 - 19 Dec 2012
; Generator V4.2.1 - 30 Jan 2013
	.info	"kyparse V4.10.14:"
	.info	" -m 0x3030"
	.info
	.info	"kygen V4.2.1:"
	.info	" -cm"
	.info	" -m0"
	.info
	switch	.text
	even
_offs:
FL:
	.dcall	"0,0,_offs"
	mov	r3,r0
	movs	r0,#45
	adds	r0,#255
	ldr	r1,[r3,r0]
	ldr	r0,=_gb+200
	ldr	r2,[r0]
	adds	r1,r2
	mov	r0,r1
	use	[r0]
	bx	lr
FL:
	even
_post:
FL:
	.dcall	"0,0,_post"
	mov	r3,r0
	ldr	r2,[r3]
	ldr	r0,[r3]
	adds	r0,#1
	str	r0,[r3]
	mov	r0,r2
	movs	r1,#10
	muls	r0,r1
	ldr	r1,[r3]
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
	even
_pre:
FL:
	.dcall	"0,0,_pre"
	mov	r1,r0
	ldr	r0,[r1]
	adds	r0,#1
	str	r0,[r1]
	ldr	r0,[r1]
	use	[r0]
	bx	lr
FL:
	even
_chooses:
FL:
	push	{lr}
	sub	sp,#8
OFST:	set	8
OFSTA:	set	8
	.dcall	"12,0,_chooses"
	mov	r3,r0
	cmp	r3,#0
	bne	L61
	bl	L21
L61:
	ldr	r0,=_pa
	b	L41
L21:
	ldr	r0,=_pb
L41:
	movs	r1,#OFST-8
	add	r1,sp
	ldr	r2,[r0]
	str	r2,[r1]
	ldr	r2,[r0,4]
	str	r2,[r1,4]
	ldr	r0,[sp,OFST-8]
	movs	r1,#10
	muls	r0,r1
	ldr	r1,[sp,OFST-4]
	adds	r0,r1
	use	[r0]
	add	sp,#8
	pop	{pc}
FL:
	even
_casts:
FL:
	.dcall	"0,0,_casts"
	mov	r3,r0
	ldr	r0,=_uc
	strb	r3,[r0]
	ldr	r0,=_sc
	strb	r3,[r0]
	ldr	r0,=_uc
	ldrb	r1,[r0]
	mov	r0,r1
	ldr	r1,=_sc
	ldrb	r2,[r1]
	sxtb	r2
	mov	r1,r2
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
	even
_shifts:
FL:
	.dcall	"0,0,_shifts"
	mov	r3,r0
	mov	r2,r1
	mov	r0,r3
	asrs	r0,#2
	mov	r1,r2
	lsrs	r1,#28
	adds	r0,r1
	mov	r1,r3
	lsls	r1,#3
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
	even
_logic:
FL:
	push	{lr}
	.dcall	"8,0,_logic"
	mov	r3,r0
	mov	r2,r1
	cmp	r3,#0
	bne	L65
	bl	L04
L65:
	cmp	r2,#0
	bne	L06
	bl	L04
L06:
	movs	r0,#1
	b	L24
L04:
	movs	r0,#0
L24:
	push	{r0}
	cmp	r3,#0
	beq	L26
	bl	L64
L26:
	cmp	r2,#0
	bne	L46
	bl	L44
L46:
L64:
	movs	r0,#1
	b	L05
L44:
	movs	r0,#0
L05:
	lsls	r0,#1
	pop	{r1}
	adds	r1,r0
	cmp	r3,#0
	beq	L66
	bl	L25
L66:
	movs	r0,#1
	b	L45
L25:
	movs	r0,#0
L45:
	lsls	r0,#2
	adds	r1,r0
	mov	r0,r1
	use	[r0]
	pop	{pc}
FL:
	even
_compound:
FL:
	.dcall	"0,0,_compound"
	mov	r3,r0
	mov	r2,r1
	ldr	r0,[r3]
	adds	r0,r2
	str	r0,[r3]
	ldr	r0,[r3]
	lsls	r0,#2
	str	r0,[r3]
	movs	r0,#3
	ldr	r1,[r3]
	eors	r1,r0
	str	r1,[r3]
	movs	r0,#1
	adds	r0,#255
	ldr	r1,[r3]
	orrs	r1,r0
	str	r1,[r3]
	movs	r0,#2
	negs	r0
	ldr	r1,[r3]
	ands	r1,r0
	str	r1,[r3]
	ldr	r0,[r3]
	subs	r0,#7
	str	r0,[r3]
	ldr	r0,[r3]
	use	[r0]
	bx	lr
FL:
	even
_main:
FL:
	push	{lr}
	sub	sp,#4
OFST:	set	4
OFSTA:	set	8
	.dcall	"8,0,_main"
	movs	r0,#5
	str	r0,[sp,OFST-4]
	movs	r0,#7
	ldr	r1,=_gb+300
	str	r0,[r1]
	movs	r0,#3
	ldr	r1,=_gb+200
	str	r0,[r1]
	ldr	r0,=_gb
	use	[r0]
	bl	_offs
	.dcall	"_main:_offs"
	cmp	r0,#10
	beq	L3
	movs	r0,#101
	b	L47
L3:
	movs	r0,#OFST-4
	add	r0,sp
	use	[r0]
	bl	_post
	.dcall	"_main:_post"
	cmp	r0,#56
	bne	L7
	ldr	r0,[sp,OFST-4]
	cmp	r0,#6
	beq	L5
L7:
	movs	r0,#102
L47:
	use	[r0]
	add	sp,#4
	pop	{pc}
L5:
	movs	r0,#OFST-4
	add	r0,sp
	use	[r0]
	bl	_pre
	.dcall	"_main:_pre"
	cmp	r0,#7
	beq	L11
	movs	r0,#103
	b	L47
L11:
	movs	r0,#1
	ldr	r1,=_pa
	str	r0,[r1]
	movs	r0,#2
	ldr	r1,=_pa
	str	r0,[r1,4]
	movs	r0,#3
	ldr	r1,=_pb
	str	r0,[r1]
	movs	r0,#4
	ldr	r1,=_pb
	str	r0,[r1,4]
	movs	r0,#1
	use	[r0]
	bl	_chooses
	.dcall	"_main:_chooses"
	cmp	r0,#12
	bne	L51
	movs	r0,#0
	use	[r0]
	bl	_chooses
	.dcall	"_main:_chooses"
	cmp	r0,#34
	beq	L31
L51:
	movs	r0,#104
	b	L47
L31:
	ldr	r0,=511
	use	[r0]
	bl	_casts
	.dcall	"_main:_casts"
	cmp	r0,#254
	beq	L71
	movs	r0,#105
	b	L47
L71:
	movs	r1,#15
	lsls	r1,#28
	movs	r0,#20
	negs	r0
	use	[r0,r1]
	bl	_shifts
	.dcall	"_main:_shifts"
	movs	r1,#150
	negs	r1
	cmp	r0,r1
	beq	L12
	movs	r0,#106
	b	L47
L12:
	movs	r1,#0
	movs	r0,#1
	use	[r0,r1]
	bl	_logic
	.dcall	"_main:_logic"
	cmp	r0,#2
	bne	L52
	movs	r1,#0
	movs	r0,#0
	use	[r0,r1]
	bl	_logic
	.dcall	"_main:_logic"
	cmp	r0,#4
	bne	L52
	movs	r1,#3
	movs	r0,#2
	use	[r0,r1]
	bl	_logic
	.dcall	"_main:_logic"
	cmp	r0,#3
	beq	L32
L52:
	movs	r0,#108
	b	L47
L32:
	movs	r0,#1
	str	r0,[sp,OFST-4]
	movs	r1,#2
	movs	r0,#OFST-4
	add	r0,sp
	use	[r0,r1]
	bl	_compound
	.dcall	"_main:_compound"
	movs	r1,#8
	adds	r1,#255
	cmp	r0,r1
	beq	L13
	movs	r0,#109
	b	L47
L13:
	movs	r0,#42
	b	L47
FL:
	switch	.bss
	align	4
_gb:
	ds.l	86
	align	4
_pa:
	ds.l	2
	align	4
_pb:
	ds.l	2
	align	4
_x:
	ds.l	1
	align	4
_y:
	ds.l	1
_uc:
	ds.b	1
_sc:
	ds.b	1
	xdef	_gb
	xdef	_pa
	xdef	_pb
	xdef	_x
	xdef	_y
	xdef	_uc
	xdef	_sc
	xdef	_offs
	xdef	_post
	xdef	_pre
	xdef	_chooses
	xdef	_casts
	xdef	_shifts
	xdef	_logic
	xdef	_compound
	xdef	_main
	align	4
	end
