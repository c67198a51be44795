; C Compiler for Cortex-M0
	switch	.text
; M1: both paths into L2 store r0 to the place the load reads: the reload goes
	xdef	_m1join
_m1join:
FL:
	cmp	r2,#0
	beq	L1
	adds	r0,#1
	str	r0,[r1,#4]
	b	L2
L1:
	subs	r0,#1
	str	r0,[r1,#4]
L2:
	ldr	r0,[r1,#4]
	use	[r0]
	bx	lr
FL:
; one path stores through another register after its store: the reload stays
	xdef	_m1joinalias
_m1joinalias:
FL:
	cmp	r2,#0
	beq	L3
	str	r0,[r1,#4]
	b	L4
L3:
	str	r0,[r1,#4]
	mov	r2,r1
	str	r3,[r2,#4]
L4:
	ldr	r0,[r1,#4]
	use	[r0]
	bx	lr
FL:
; M1: the first load of r0 is never read before the second one replaces it
	xdef	_m1dead
_m1dead:
FL:
	ldr	r0,[r1]
	adds	r2,r3,#1
	ldr	r0,[r1,#8]
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; the first load is read at L5 when the branch is taken: it stays
	xdef	_m1deadexit
_m1deadexit:
FL:
	ldr	r0,[r1]
	cmp	r2,#0
	beq	L5
	ldr	r0,[r1,#8]
L5:
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; M2: the value of [r1,#4] is in r2 on both paths of the diamond: the copy follows the first load
	xdef	_m2join
_m2join:
FL:
	ldr	r2,[r1,#4]
	cmp	r3,#0
	beq	L6
	adds	r3,#2
L6:
	ldr	r0,[r1,#4]
	adds	r0,r3
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; one side of the diamond stores through r0, which is r1+4: the second load stays
	xdef	_m2joinalias
_m2joinalias:
FL:
	ldr	r2,[r1,#4]
	cmp	r3,#0
	beq	L7
	adds	r0,r1,#4
	str	r3,[r0]
L7:
	ldr	r0,[r1,#4]
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; M2: the stored register is rewritten before the load: the copy goes where the store was and
; the store moves down to the load, storing the copy
	xdef	_m2move
_m2move:
FL:
	adds	r2,#1
	str	r2,[r1,#4]
	movs	r2,#5
	adds	r3,r2
	ldr	r0,[r1,#4]
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; a load between may read the place the store writes: the store stays where it is
	xdef	_m2moveread
_m2moveread:
FL:
	adds	r2,#1
	str	r2,[r1,#4]
	movs	r2,#5
	ldr	r3,[r3]
	adds	r3,r2
	ldr	r0,[r1,#4]
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; M2: the destination is rewritten after the store: the value and its store move to a free
; register (r1), and the reload becomes a copy of it
	xdef	_m2rename
_m2rename:
FL:
	ldr	r0,[r4]
	str	r0,[r4,#4]
	movs	r0,#3
	adds	r3,r0
	ldr	r0,[r4,#4]
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; the stored register is read after the store: no rename
	xdef	_m2renameread
_m2renameread:
FL:
	ldr	r0,[r4]
	str	r0,[r4,#4]
	adds	r3,r0
	movs	r0,#3
	adds	r3,r0
	ldr	r0,[r4,#4]
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; M2 forward: nothing earlier holds [r1]; the later identical load goes
	xdef	_m2fwd
_m2fwd:
FL:
	ldr	r0,[r1]
	adds	r2,r0
	ldr	r0,[r1]
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; a store through r3 (a copy of r1) between changes [r1]: both loads stay
	xdef	_m2fwdalias
_m2fwdalias:
FL:
	ldr	r0,[r1]
	adds	r2,r0
	mov	r3,r1
	str	r2,[r3]
	ldr	r0,[r1]
	adds	r0,r2
	use	[r0]
	bx	lr
FL:
; S1: the loop may leave in the middle, after the store: the store moves behind the back branch
; and the exit jumps to it
	xdef	_s1exit
_s1exit:
FL:
	movs	r2,#0
L10:
	adds	r0,#3
	str	r0,[r1,#4]
	adds	r2,#1
	cmp	r2,r3
	beq	L11
	cmp	r2,#20
	blt	L10
L11:
	use	[r0]
	bx	lr
FL:
; the exit comes before the store: leaving in the first round stores nothing, the store stays
	xdef	_s1exitfirst
_s1exitfirst:
FL:
	movs	r2,#0
L12:
	adds	r2,#1
	cmp	r2,r3
	beq	L13
	adds	r0,#3
	str	r0,[r1,#4]
	cmp	r2,#20
	blt	L12
L13:
	use	[r0]
	bx	lr
FL:
; L2: the jump to L21 holds [r1] in r0 on both paths through the join at L20: the load at L21
; moves into the path that falls into it
	xdef	_l2join
_l2join:
FL:
	ldr	r0,[r1]
	cmp	r2,#0
	beq	L20
	adds	r3,#1
L20:
	cmp	r3,#5
	beq	L21
	adds	r3,#2
L21:
	ldr	r0,[r1]
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; one path through the join stores through a copy of r1: the load stays
	xdef	_l2joinalias
_l2joinalias:
FL:
	ldr	r0,[r1]
	cmp	r2,#0
	beq	L22
	mov	r2,r1
	str	r3,[r2]
L22:
	cmp	r3,#5
	beq	L23
	adds	r3,#2
L23:
	ldr	r0,[r1]
	adds	r0,r3
	use	[r0]
	bx	lr
FL:
; S2: the same chain again after a branch that rejoins before it: the second chain goes
	xdef	_s2join
_s2join:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	mov	r3,r1
	cmp	r2,#0
	beq	L30
	adds	r3,#1
L30:
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; one path stores through r4 before the second chain: both stay
	xdef	_s2joinstore
_s2joinstore:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	mov	r3,r1
	cmp	r2,#0
	beq	L31
	str	r0,[r4,#8]
L31:
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; a jump from before the first chain lands between the two: both stay
	xdef	_s2enter
_s2enter:
FL:
	cmp	r2,#0
	beq	L32
	mov	r1,r4
	ldr	r1,[r1,#8]
	mov	r3,r1
L32:
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; M2: the place is loaded into r0 before a branch whose fall-through path still reads r1: the
; copy for the load at the branch's label cannot go right after the first load
	xdef	_m2fallout
_m2fallout:
FL:
	ldr	r1,[r2,#4]
	ldr	r0,[r2,#8]
	subs	r0,#38
	beq	L33
	subs	r1,r0
	str	r1,[r2,#8]
	b	L34
L33:
	ldr	r1,[r2,#8]
	adds	r1,#194
	str	r1,[r2,#8]
L34:
	ldr	r0,[r2,#8]
	use	[r0]
	bx	lr
FL:
