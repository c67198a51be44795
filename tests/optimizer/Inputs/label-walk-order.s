; C Compiler for Cortex-M0 (TAVLIN Software)
; Parser V4.2.1 - 30 Jan 2013
; Generator V4.2.1 - 30 Jan 2013
	.info	"kyparse V4.2.1:"
	.info
	.info	"kygen V4.2.1:"
	.info	" -m0"
	.info
	switch	.text
	xdef	_f
_f:
FL:
	push	{r4,lr}
	cmp	r0,#1
	beq	L10
	cmp	r0,#2
	beq	L12
	cmp	r0,#3
	beq	L14
	cmp	r0,#4
	beq	L16
	cmp	r0,#5
	beq	L18
	cmp	r0,#6
	beq	L20
	mov	r1,#9
	b	L40
L10:
	mov	r1,#7
	b	L40
L12:
	mov	r1,#7
	b	L50
L14:
	mov	r1,#7
	b	L50
L40:
	mov	r0,r1
	b	L70
L50:
	b	L40
L16:
	mov	r2,#4
	b	L60
L18:
	mov	r2,#3
	b	L60
L20:
	bl	_g
	mov	r2,#3
L60:
	mov	r0,r2
L70:
	use	[r0]
	pop	{r4,pc}
FL:
	xref	_g
	end
