; C Compiler for Cortex-M0
	switch	.text
; a conditional branch to the next line goes with the compare whose flags nobody reads
	xdef	_next
_next:
FL:
	push	{r4,lr}
	cmp	r0,r1
	beq	L1
L1:
	movs	r0,#1
	pop	{r4,pc}
FL:
; data between the jump and its label is skipped by the jump: both stay
	xdef	_data
_data:
FL:
	push	{r4,lr}
	movs	r0,#4
	b	L2
	dc.l	5
L2:
	pop	{r4,pc}
FL:
; beq over a jump: one bne; a jump to a return becomes the return
	xdef	_inv
_inv:
FL:
	push	{r4,lr}
	cmp	r0,r1
	beq	L3
	b	L4
L3:
	movs	r0,#2
	b	L4
	movs	r0,#3
	.dquit	1
L4:
	pop	{r4,pc}
FL:
; bge not taken after a compare leaves Z clear: beq goes, bne becomes b
	xdef	_ge
_ge:
FL:
	push	{r4,lr}
	cmp	r0,r2
	bge	L5
	beq	L6
	cmp	r0,r3
	bge	L5
	bne	L6
	movs	r0,#5
L5:
	adds	r0,#1
L6:
	pop	{r4,pc}
FL:
; bgt does not include equality, and bge after an add proves nothing about Z: all stay
	xdef	_gt
_gt:
FL:
	push	{r4,lr}
	cmp	r0,r2
	bgt	L7
	beq	L8
	adds	r0,r0,r1
	bge	L7
	beq	L8
	movs	r0,#5
L7:
	adds	r0,#1
L8:
	pop	{r4,pc}
FL:
; a jump into a jump to the same place is the second jump only with the same target
	xdef	_same
_same:
FL:
	push	{r4,lr}
	cmp	r0,#0
	beq	L9
	b	L10
L9:
	b	L10
L10:
	pop	{r4,pc}
FL:
	xdef	_tail
_tail:
FL:
	cmp	r0,#0
	beq	L11
	b	_f
L11:
	b	_g
FL:
	end
