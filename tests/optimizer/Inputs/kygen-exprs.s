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
_mkp:
FL:
	push	{r4,lr}
	sub	sp,#8
OFST:	set	8
OFSTA:	set	8
	.dcall	"16,0,_mkp"
	mov	r4,r1
	mov	r3,r0
	str	r3,[sp,OFST-8]
	str	r4,[sp,OFST-4]
	ldr	r0,[sp,OFSTA+8]
	movs	r1,#OFST-8
	add	r1,sp
	ldr	r2,[r1]
	str	r2,[r0]
	ldr	r2,[r1,4]
	str	r2,[r0,4]
	add	sp,#8
	pop	{r4,pc}
FL:
	even
_addp:
FL:
OFST:	set	0
OFSTA:	set	0
	.dcall	"0,8,_addp"
	ldr	r0,[sp,OFSTA+0]
	movs	r1,#10
	muls	r0,r1
	ldr	r1,[sp,OFSTA+4]
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
	even
_deep:
FL:
	.dcall	"8,0,_deep"
	ldr	r0,=_g1
	ldr	r1,[r0]
	ldr	r0,=_g2
	ldr	r2,[r0]
	adds	r1,r2
	ldr	r0,=_g3
	ldr	r2,[r0]
	ldr	r0,=_g4
	ldr	r3,[r0]
	adds	r2,r3
	muls	r1,r2
	ldr	r0,=_g5
	ldr	r2,[r0]
	ldr	r0,=_g6
	ldr	r3,[r0]
	adds	r2,r3
	ldr	r0,=_g7
	ldr	r3,[r0]
	push	{r3}
	ldr	r0,=_g8
	ldr	r3,[r0]
	pop	{r0}
	adds	r0,r3
	muls	r2,r0
	adds	r1,r2
	ldr	r0,=_g1
	ldr	r2,[r0]
	ldr	r0,=_g8
	ldr	r3,[r0]
	muls	r2,r3
	ldr	r0,=_g2
	ldr	r3,[r0]
	push	{r3}
	ldr	r0,=_g7
	ldr	r3,[r0]
	pop	{r0}
	muls	r0,r3
	adds	r2,r0
	ldr	r0,=_g3
	ldr	r3,[r0]
	push	{r3}
	ldr	r0,=_g6
	ldr	r3,[r0]
	pop	{r0}
	subs	r0,r3
	push	{r0}
	ldr	r0,=_g4
	ldr	r3,[r0]
	push	{r3}
	ldr	r0,=_g5
	ldr	r3,[r0]
	pop	{r0}
	muls	r0,r3
	pop	{r3}
	adds	r3,r0
	muls	r2,r3
	subs	r1,r2
	mov	r0,r1
	use	[r0]
	bx	lr
FL:
	even
_deep2:
FL:
	push	{r4,r5,r6,r7,lr}
	.dcall	"20,0,_deep2"
	mov	r4,r3
	mov	r7,r0
	mov	r6,r1
	mov	r5,r2
	mov	r0,r7
	adds	r0,r6
	mov	r1,r5
	adds	r1,r4
	muls	r0,r1
	mov	r1,r7
	subs	r1,r6
	mov	r2,r5
	subs	r2,r4
	muls	r1,r2
	adds	r0,r1
	mov	r1,r7
	muls	r1,r5
	adds	r0,r1
	mov	r1,r6
	muls	r1,r4
	subs	r0,r1
	mov	r1,r7
	adds	r1,r5
	mov	r2,r6
	adds	r2,r4
	muls	r1,r2
	adds	r0,r1
	use	[r0]
	pop	{r4,r5,r6,r7,pc}
FL:
	even
_calls_in_args:
FL:
	push	{r4,lr}
	sub	sp,#16
OFST:	set	16
OFSTA:	set	20
	.dcall	"40,0,_calls_in_args"
	mov	r4,r0
	sub	sp,#8
	mov	r1,r4
	adds	r1,#1
	mov	r0,r4
	sub	sp,#4
	movs	r2,#OFST+4
	add	r2,sp
	str	r2,[sp]
	use	[r0,r1]
	bl	_mkp
	.dcall	"_calls_in_args:_mkp"
	pop	{r0}
	ldr	r1,[r0,#4]
	str	r1,[sp,#4]
	ldr	r1,[r0]
	str	r1,[sp]
	bl	_addp
	.dcall	"_calls_in_args:_addp"
	add	sp,#8
	push	{r0}
	sub	sp,#8
	movs	r1,#3
	movs	r0,#2
	sub	sp,#4
	movs	r2,#OFST+0
	add	r2,sp
	str	r2,[sp]
	use	[r0,r1]
	bl	_mkp
	.dcall	"_calls_in_args:_mkp"
	pop	{r0}
	ldr	r1,[r0,#4]
	str	r1,[sp,#4]
	ldr	r1,[r0]
	str	r1,[sp]
	bl	_addp
	.dcall	"_calls_in_args:_addp"
	add	sp,#8
	pop	{r1}
	adds	r1,r0
	mov	r0,r1
	use	[r0]
	add	sp,#16
	pop	{r4,pc}
FL:
	even
_sel:
FL:
	push	{lr}
	.dcall	"4,0,_sel"
	mov	r3,r1
	mov	r2,r0
	cmp	r2,r3
	bgt	L22
	bl	L61
L22:
	mov	r0,r2
	subs	r0,r3
	b	L02
L61:
	mov	r0,r3
	subs	r0,r2
L02:
	use	[r0]
	pop	{pc}
FL:
	even
_ucmp:
FL:
	push	{lr}
	.dcall	"8,0,_ucmp"
	mov	r2,r0
	cmp	r2,#5
	bhi	L64
	bl	L63
L64:
	movs	r0,#1
	b	L04
L63:
	movs	r0,#0
L04:
	push	{r0}
	movs	r0,#1
	lsls	r0,#31
	cmp	r2,r0
	bhs	L05
	bl	L24
L05:
	movs	r0,#1
	b	L44
L24:
	movs	r0,#0
L44:
	lsls	r0,#1
	pop	{r1}
	adds	r1,r0
	mov	r0,r1
	use	[r0]
	pop	{pc}
FL:
	even
_scmp:
FL:
	push	{lr}
	.dcall	"8,0,_scmp"
	mov	r2,r0
	cmp	r2,#5
	bgt	L47
	bl	L46
L47:
	movs	r0,#1
	b	L66
L46:
	movs	r0,#0
L66:
	push	{r0}
	movs	r0,#3
	negs	r0
	cmp	r2,r0
	blt	L67
	bl	L07
L67:
	movs	r0,#1
	b	L27
L07:
	movs	r0,#0
L27:
	lsls	r0,#1
	pop	{r1}
	adds	r1,r0
	mov	r0,r1
	use	[r0]
	pop	{pc}
FL:
	even
_regvar:
FL:
	.dcall	"0,0,_regvar"
	mov	r1,r0
	movs	r3,#0
	movs	r2,#0
	b	L7
L3:
	movs	r0,#3
	muls	r3,r0
	adds	r3,r2
	negs	r3
	adds	r2,#1
L7:
	cmp	r2,r1
	blt	L3
	mov	r0,r3
	use	[r0]
	bx	lr
FL:
	even
_cse:
FL:
	push	{r4,lr}
	.dcall	"8,0,_cse"
	mov	r4,r1
	mov	r3,r0
	mov	r1,r4
	lsls	r1,#2
	ldr	r2,[r1,r3]
	mov	r0,r2
	movs	r1,#3
	muls	r0,r1
	subs	r0,r2
	mov	r1,r0
	mov	r0,r1
	use	[r0]
	pop	{r4,pc}
FL:
	even
_vread:
FL:
	.dcall	"0,0,_vread"
	ldr	r0,=_vcount
	ldr	r1,[r0]
VL:
	lsls	r1,#1
	mov	r0,r1
	use	[r0]
	bx	lr
FL:
	even
_main:
FL:
	push	{lr}
	sub	sp,#32
OFST:	set	32
OFSTA:	set	36
	.dcall	"40,0,_main"
	movs	r0,#1
	ldr	r1,=_g1
	str	r0,[r1]
	movs	r0,#2
	ldr	r1,=_g2
	str	r0,[r1]
	movs	r0,#3
	ldr	r1,=_g3
	str	r0,[r1]
	movs	r0,#4
	ldr	r1,=_g4
	str	r0,[r1]
	movs	r0,#5
	ldr	r1,=_g5
	str	r0,[r1]
	movs	r0,#6
	ldr	r1,=_g6
	str	r0,[r1]
	movs	r0,#7
	ldr	r1,=_g7
	str	r0,[r1]
	movs	r0,#8
	ldr	r1,=_g8
	str	r0,[r1]
	bl	_deep
	.dcall	"_main:_deep"
	movs	r1,#188
	negs	r1
	cmp	r0,r1
	beq	L31
	movs	r0,#101
	b	L011
L31:
	movs	r3,#6
	movs	r2,#5
	movs	r1,#4
	movs	r0,#3
	use	[r0,r1,r2,r3]
	bl	_deep2
	.dcall	"_main:_deep2"
	cmp	r0,#149
	beq	L51
	movs	r0,#102
L011:
	use	[r0]
	add	sp,#32
	pop	{pc}
L51:
	movs	r1,#5
	movs	r0,#4
	sub	sp,#4
	movs	r2,#OFST-4
	add	r2,sp
	str	r2,[sp]
	use	[r0,r1]
	bl	_mkp
	.dcall	"_main:_mkp"
	add	sp,#4
	ldr	r0,[sp,OFST-8]
	cmp	r0,#4
	bne	L12
	ldr	r0,[sp,OFST-4]
	cmp	r0,#5
	beq	L71
L12:
	movs	r0,#103
	b	L011
L71:
	movs	r0,#7
	use	[r0]
	bl	_calls_in_args
	.dcall	"_main:_calls_in_args"
	cmp	r0,#101
	beq	L32
	movs	r0,#104
	b	L011
L32:
	movs	r1,#9
	movs	r0,#3
	use	[r0,r1]
	bl	_sel
	.dcall	"_main:_sel"
	cmp	r0,#6
	bne	L72
	movs	r1,#3
	movs	r0,#9
	use	[r0,r1]
	bl	_sel
	.dcall	"_main:_sel"
	cmp	r0,#6
	beq	L52
L72:
	movs	r0,#105
	b	L011
L52:
	movs	r0,#6
	use	[r0]
	bl	_ucmp
	.dcall	"_main:_ucmp"
	cmp	r0,#1
	bne	L33
	movs	r0,#9
	lsls	r0,#28
	use	[r0]
	bl	_ucmp
	.dcall	"_main:_ucmp"
	cmp	r0,#3
	bne	L33
	movs	r0,#2
	use	[r0]
	bl	_ucmp
	.dcall	"_main:_ucmp"
	cmp	r0,#0
	beq	L13
L33:
	movs	r0,#106
	b	L011
L13:
	movs	r0,#6
	use	[r0]
	bl	_scmp
	.dcall	"_main:_scmp"
	cmp	r0,#1
	bne	L14
	movs	r0,#5
	negs	r0
	use	[r0]
	bl	_scmp
	.dcall	"_main:_scmp"
	cmp	r0,#2
	bne	L14
	movs	r0,#0
	use	[r0]
	bl	_scmp
	.dcall	"_main:_scmp"
	cmp	r0,#0
	beq	L73
L14:
	movs	r0,#107
	b	L011
L73:
	movs	r0,#4
	use	[r0]
	bl	_regvar
	.dcall	"_main:_regvar"
	movs	r1,#6
	negs	r1
	cmp	r0,r1
	beq	L54
	movs	r0,#108
	b	L011
L54:
	movs	r0,#1
	str	r0,[sp,OFST-24]
	movs	r0,#2
	str	r0,[sp,OFST-20]
	movs	r0,#5
	str	r0,[sp,OFST-16]
	movs	r0,#7
	str	r0,[sp,OFST-12]
	movs	r1,#2
	movs	r0,#OFST-24
	add	r0,sp
	use	[r0,r1]
	bl	_cse
	.dcall	"_main:_cse"
	cmp	r0,#10
	beq	L74
	movs	r0,#109
	b	L011
L74:
	movs	r0,#4
	ldr	r1,=_vcount
	str	r0,[r1]
VL:
	bl	_vread
	.dcall	"_main:_vread"
	cmp	r0,#8
	beq	L15
	movs	r0,#110
	b	L011
L15:
	movs	r0,#1
	ldr	r1,=_gs
	str	r0,[r1]
	movs	r0,#4
	ldr	r1,=_gs
	str	r0,[r1,12]
	movs	r0,#42
	b	L011
FL:
	switch	.bss
	align	4
_gs:
	ds.l	4
	align	4
_g1:
	ds.l	1
	align	4
_g2:
	ds.l	1
	align	4
_g3:
	ds.l	1
	align	4
_g4:
	ds.l	1
	align	4
_g5:
	ds.l	1
	align	4
_g6:
	ds.l	1
	align	4
_g7:
	ds.l	1
	align	4
_g8:
	ds.l	1
	align	4
_uu:
	ds.l	1
	align	4
_vcount:
	ds.l	1
	xdef	_gs
	xdef	_g1
	xdef	_g2
	xdef	_g3
	xdef	_g4
	xdef	_g5
	xdef	_g6
	xdef	_g7
	xdef	_g8
	xdef	_uu
	xdef	_vcount
	xdef	_mkp
	xdef	_addp
	xdef	_deep
	xdef	_deep2
	xdef	_calls_in_args
	xdef	_sel
	xdef	_ucmp
	xdef	_scmp
	xdef	_regvar
	xdef	_cse
	xdef	_vread
	xdef	_main
	align	4
	end
