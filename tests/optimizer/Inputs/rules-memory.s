; C Compiler for Cortex-M0
	switch	.text
; two stores to one slot with no read between: the first goes (S3)
	xdef	_s3dup
_s3dup:
FL:
	sub	sp,#8
OFST:	set	8
	str	r0,[sp,OFST-4]
	adds	r0,#1
	str	r0,[sp,OFST-4]
	ldr	r0,[sp,OFST-4]
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; a slot nobody reads before the frame is released: the store and its setter go (S3)
	xdef	_s3frame
_s3frame:
FL:
	push	{r4,lr}
	sub	sp,#8
	movs	r1,#5
	str	r1,[sp,#4]
	adds	r0,#1
	add	sp,#8
	use	[r0]
	pop	{r4,pc}
FL:
; the slot's address leaves in r2 and is read through it: both stores stay (S3)
	xdef	_s3escape
_s3escape:
FL:
	sub	sp,#8
	movs	r1,#1
	str	r1,[sp,#4]
	mov	r2,sp
	ldr	r0,[r2,#4]
	movs	r1,#3
	str	r1,[sp,#4]
	adds	r0,r1
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; a store to the caller's argument area at a return stays (S3)
	xdef	_s3args
_s3args:
FL:
	str	r0,[sp,#4]
	movs	r0,#0
	use	[r0]
	bx	lr
FL:
; push {r4,lr} then push {r0,r1}: one push (P5)
	xdef	_p5
_p5:
FL:
	push	{r4,lr}
	push	{r0,r1}
	ldr	r0,[sp,#4]
	add	sp,#8
	use	[r0]
	pop	{r4,pc}
FL:
; sub sp,#8 and stores from the top in falling register order: push {r0,r1} (A6)
	xdef	_a6
_a6:
FL:
	sub	sp,#8
	str	r1,[sp,#4]
	str	r0,[sp,#0]
	ldr	r0,[sp,#4]
	ldr	r1,[sp,#0]
	subs	r0,r0,r1
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; one store filling only part of the area, below its top: it stays (A6)
	xdef	_a6gap
_a6gap:
FL:
	sub	sp,#8
	str	r1,[sp,#0]
	ldr	r0,[sp,#0]
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; a push's own register read back from the top of the stack (P4)
	xdef	_p4
_p4:
FL:
	push	{r3}
	ldr	r3,[sp]
	adds	r0,r3
	add	sp,#4
	use	[r0]
	bx	lr
FL:
; a saved register nobody changes: push and pop go, the pop returns by bx lr (P3)
	xdef	_p3
_p3:
FL:
	push	{r4,lr}
	adds	r0,#1
	use	[r0]
	pop	{r4,pc}
FL:
	xdef	_p3used
_p3used:
FL:
	push	{r4,lr}
	movs	r4,#3
	adds	r0,r4
	use	[r0]
	pop	{r4,pc}
FL:
; a returning pop that becomes bx lr keeps the result it was declared to return: the jump to it
; copied later (B0) still reads r0, so the value set before the jump is not dead (P3, B0, M0)
	xdef	_p3copy
_p3copy:
FL:
	push	{lr}
	cmp	r0,#0
	beq	L4
	cmp	r1,#0
	beq	L4
	movs	r0,#1
	b	L01
L4:
	movs	r0,#0
L01:
	use	[r0]
	pop	{pc}
FL:
; the address of a word local used once: the access goes through sp (S5)
	xdef	_s5word
_s5word:
FL:
	sub	sp,#8
OFST:	set	8
	str	r1,[sp,OFST-4]
	movs	r0,#OFST-4
	add	r0,sp
	ldr	r0,[r0]
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; a byte local: the offset moves into the access, the base is a copy of sp (S5)
	xdef	_s5byte
_s5byte:
FL:
	sub	sp,#8
OFST:	set	8
	str	r1,[sp,OFST-8]
	movs	r2,#OFST-7
	add	r2,sp
	ldrb	r0,[r2]
	movs	r2,#0
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; an address kept for an offset access: one add rD,sp,#k (S5)
	xdef	_s5addr
_s5addr:
FL:
	sub	sp,#8
OFST:	set	8
	movs	r1,#OFST-8
	add	r1,sp
	movs	r0,#2
	str	r0,[r1,4]
	ldr	r0,[sp,OFST-4]
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; a global read twice by the same pair: the second pair goes (L0)
	xdef	_l0
_l0:
FL:
	ldr	r0,=_g
	ldr	r0,[r0]
	mov	r2,r0
	ldr	r0,=_g
	ldr	r0,[r0]
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; a store through another register may change the global: the pair stays (L0)
	xdef	_l0alias
_l0alias:
FL:
	ldr	r0,=_g
	ldr	r0,[r0]
	mov	r2,r0
	ldr	r1,=_g
	str	r3,[r1]
	ldr	r0,=_g
	ldr	r0,[r0]
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; a load through its own register whose value only one store passes on: it loads r0 (I1)
	xdef	_i1
_i1:
FL:
	ldr	r2,[r2,#4]
	str	r2,[r1]
	movs	r2,#0
	movs	r0,#1
	use	[r0]
	bx	lr
FL:
; an access through a copy made before an increment: through the register, the add after (P0)
	xdef	_p0
_p0:
FL:
	mov	r1,r0
	adds	r0,#4
	ldr	r2,[r1]
	movs	r1,#0
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; the increment's flags are read: it stays where it is (P0)
	xdef	_p0flags
_p0flags:
FL:
	mov	r1,r0
	adds	r0,#4
	ldr	r2,[r1]
	movs	r1,#0
	bcs	L1
	adds	r0,r2
L1:
	use	[r0]
	bx	lr
FL:
; a load through its own register fed by the same copy again, with nothing changed: the second
; chain goes (S2)
	xdef	_s2
_s2:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	mov	r3,r1
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; an input of the chain changes between the two: both stay (S2)
	xdef	_s2input
_s2input:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	mov	r3,r1
	adds	r4,#4
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; a store through r4, the base the chain copies, between the two loads: both stay (S2)
	xdef	_s2store
_s2store:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	mov	r3,r1
	str	r0,[r4,#8]
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
	end
