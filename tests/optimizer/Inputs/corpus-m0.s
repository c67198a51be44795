; C Compiler for Cortex-M0 (TAVLIN Software)
; Parser V4.2.1 - 30 Jan 2013
; Generator V4.2.1 - 30 Jan 2013
	.info	"kyparse V4.2.1:"
	.info	" -rr"
	.info
	.info	"kygen V4.2.1:"
	.info	" -cm"
	.info	" -m0"
	.info
	switch	.text
	xdef	_sum
_sum:
FL:
	push	{r4,r5,r6,lr}
	sub	sp,sp,#8
OFST:	set	8
	mov	r4,r0
	mov	r5,r1
	mov	r6,#0
	str	r6,[sp,OFST-8]
L1:
	cmp	r4,r5
	bge	L3
	ldr	r0,[sp,OFST-8]
	add	r0,r0,r4
	str	r0,[sp,OFST-8]
	add	r4,r4,#1
	b	L1
L3:
	ldr	r0,[sp,OFST-8]
	add	r0,r0,#1000
	ror	r0,r0,#8
	use	[r0]
	add	sp,sp,#8
	pop	{r4,r5,r6,pc}
FL:
	xdef	_pick
_pick:
FL:
	push	{r4,lr}
	mov	r4,r1
	cmp	r0,#4
	bhs	L12
	bl	c_jtab
L14:
VL:
	do.w	L4-L14
	do.w	L6-L14
	do.w	L10-L14
	do.w	L10-L14
L12:
	mov	r0,#0
	b	L16
L4:
	ldr	r0,=_table
	ldr	r0,[r0,#4]
	b	L16
L6:
	mov	r0,r4
	lsl	r0,r0,#2
	and	r0,r0,r4
	b	L16
L10:
	ldr	r0,=-559038737
	eor	r0,r4
L16:
	use	[r0]
	pop	{r4,pc}
FL:
	xdef	_leaf
_leaf:
FL:
	mov	r1,#255
	and	r0,r1
	mul	r0,r0,r1
	mov	r2,#77
	add	r0,r0,r2
	sub	r0,r0,#3
	use	[r0]
	bx	lr
FL:
	xdef	_fcall
_fcall:
FL:
	push	{r4,lr}
	mov	r4,r0
	mov	r1,#1
	use	[r0,r1]
	bl	c_fadd
	mov	r1,r4
	use	[r0,r1]
	bl	_other
	use	[r0]
	pop	{r4,pc}
FL:
	xref	_other
	xref	_table
	xref	c_fadd
	xref	c_jtab
	end
