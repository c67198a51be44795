; C Compiler for Cortex-M0: the code generator's output for volatile accesses, each followed by its mark
	.info	"kyparse V4.10.14:"
	.info	" -m 0x3030"
	.info
	.info	"kygen V4.2.1:"
	.info	" -cm"
	.info	" -m0"
	.info
	switch	.text
	even
_reread:
FL:
	mov	r3,r0
	ldr	r1,[r3]
VL:
	ldr	r2,[r3]
VL:
	mov	r0,r1
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
	even
_stores:
FL:
	mov	r1,r0
	movs	r0,#1
	str	r0,[r1]
VL:
	movs	r0,#2
	str	r0,[r1]
VL:
	bx	lr
FL:
	even
_store_loop:
FL:
	mov	r1,r0
	movs	r2,#0
L3:
	mov	r0,r2
	lsls	r0,#1
	str	r0,[r1]
VL:
	adds	r2,#1
	cmp	r2,#3
	blt	L3
	bx	lr
FL:
	even
_wait:
FL:
	push	{r4,r5,r6,lr}
OFST:	set	0
OFSTA:	set	12
	mov	r5,r0
	ldr	r4,=_ticks
	b	L31
L11:
	ldr	r6,[r4]
VL:
	bl	_pend
L12:
	ldr	r0,[r4]
VL:
	cmp	r0,r6
	beq	L12
L31:
	mov	r0,r5
	subs	r5,#1
	cmp	r0,#0
	bne	L11
	pop	{r4,r5,r6,pc}
FL:
	even
_fields:
FL:
	mov	r2,r0
	movs	r0,#15
	ldr	r1,[r2]
VL:
	bics	r1,r0
	str	r1,[r2]
VL:
	movs	r0,#80
	ldr	r1,[r2]
VL:
	eors	r0,r1
	lsrs	r0,#4
	lsls	r0,#28
	lsrs	r0,#24
	eors	r1,r0
	str	r1,[r2]
VL:
	movs	r0,#1
	ldr	r1,[r2]
VL:
	eors	r0,r1
	lsls	r0,#28
	lsrs	r0,#28
	eors	r1,r0
	str	r1,[r2]
VL:
	bx	lr
FL:
	switch	.bss
	align	4
_ticks:
	ds.l	1
	xdef	_ticks
	xref.l	_pend
	xdef	_reread
	xdef	_stores
	xdef	_store_loop
	xdef	_wait
	xdef	_fields
	align	4
	end
