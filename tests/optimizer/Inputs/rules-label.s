; C Compiler for Cortex-M0
	switch	.text
; two jumps to L1, each after the same movs, and a jump elsewhere before L1: one movs after L1
	xdef	_f0
_f0:
FL:
	cmp	r0,#0
	beq	L2
	cmp	r1,#0
	beq	L3
	movs	r0,#1
	b	L1
L2:
	adds	r1,#1
	movs	r0,#1
	b	L1
L3:
	movs	r0,#3
	b	L4
L1:
	adds	r0,r1
L4:
	use	[r0]
	bx	lr
FL:
; a third jump after another line: a new label before one movs takes the matching jump
	xdef	_f0lc
_f0lc:
FL:
	cmp	r0,#0
	beq	L22
	cmp	r1,#0
	beq	L23
	movs	r0,#2
	b	L21
L22:
	adds	r1,#1
	movs	r0,#1
	b	L21
L23:
	adds	r1,#2
	movs	r0,#1
	b	L21
L21:
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; the same line first on both successors of a conditional branch moves before it (L21)
	xdef	_l1
_l1:
FL:
	cmp	r0,r1
	beq	L5
	mov	r2,r3
	adds	r0,r2
	b	L6
L5:
	mov	r2,r3
	subs	r0,r0,r2
L6:
	use	[r0]
	bx	lr
FL:
; a flag write would change the branch's decision: both lines stay (L1)
	xdef	_l1flags
_l1flags:
FL:
	cmp	r0,r1
	beq	L25
	adds	r2,#1
	adds	r0,r2
	b	L26
L25:
	adds	r2,#1
	subs	r0,r0,r2
L26:
	use	[r0]
	bx	lr
FL:
; the path falling into L28 already holds [r1] in r0: the load moves before the jump (L23)
	xdef	_l3
_l3:
FL:
	cmp	r2,#0
	bne	L9
	ldr	r0,[r1]
	adds	r2,#1
L8:
	ldr	r0,[r1]
	adds	r0,r2
	use	[r0]
	bx	lr
L9:
	movs	r2,#7
	b	L8
FL:
; a store through r3 (a copy of r1) changes [r1] on the way: the load stays (L3)
	xdef	_l3alias
_l3alias:
FL:
	mov	r3,r1
	cmp	r2,#0
	bne	L29
	ldr	r0,[r1]
	str	r2,[r3]
L28:
	ldr	r0,[r1]
	adds	r0,r2
	use	[r0]
	bx	lr
L29:
	movs	r2,#7
	b	L28
FL:
; every jump to L31 holds [r1] in r0: the load moves into the path falling into it (L22)
	xdef	_l2
_l2:
FL:
	ldr	r0,[r1]
	cmp	r0,#3
	beq	L11
	adds	r2,#1
L11:
	ldr	r0,[r1]
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; an invariant shift at the head of a rotated loop moves before the jump into it (I3)
	xdef	_i3
_i3:
FL:
	lsls	r0,r0,#28
	lsrs	r0,r0,#28
	movs	r3,#0
	b	L13
L12:
	lsls	r2,r1,#2
	adds	r3,r3,r2
	subs	r0,#1
L13:
	cmp	r0,#0
	bgt	L12
	mov	r0,r3
	use	[r0]
	bx	lr
FL:
; its register is read after the loop, which may run no time: it stays (I3)
	xdef	_i3used
_i3used:
FL:
	lsls	r0,r0,#28
	lsrs	r0,r0,#28
	movs	r3,#0
	b	L33
L32:
	lsls	r2,r1,#2
	adds	r3,r3,r2
	subs	r0,#1
L33:
	cmp	r0,#0
	bgt	L32
	adds	r0,r3,r2
	use	[r0]
	bx	lr
FL:
; the shift's carry is read in the loop: it stays (I3)
	xdef	_i3flags
_i3flags:
FL:
	lsls	r0,r0,#28
	lsrs	r0,r0,#28
	movs	r3,#0
	b	L53
L52:
	lsls	r2,r1,#31
	bcs	L54
	adds	r3,#1
L54:
	adds	r3,r3,r2
	subs	r0,#1
L53:
	cmp	r0,#0
	bgt	L52
	mov	r0,r3
	use	[r0]
	bx	lr
FL:
; a store after every change of r0 in a loop with one back branch moves behind it (S1)
	xdef	_s1
_s1:
FL:
	sub	sp,#8
	movs	r0,#0
	lsls	r1,r1,#28
	lsrs	r1,r1,#28
L14:
	adds	r0,#3
	str	r0,[sp,#4]
	subs	r1,#1
	bgt	L14
	ldr	r0,[sp,#4]
	add	sp,#8
	use	[r0]
	bx	lr
FL:
; the loop reads the slot through a copy of sp: the store stays (S1)
	xdef	_s1read
_s1read:
FL:
	sub	sp,#8
	movs	r0,#0
	str	r0,[sp,#4]
	mov	r2,sp
	lsls	r1,r1,#28
	lsrs	r1,r1,#28
L34:
	ldr	r3,[r2,#4]
	adds	r0,r3
	adds	r0,#3
	str	r0,[sp,#4]
	subs	r1,#1
	bgt	L34
	add	sp,#8
	use	[r0]
	bx	lr
FL:
	end
