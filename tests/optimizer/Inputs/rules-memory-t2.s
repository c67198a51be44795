; C Compiler for Cortex-M3
	switch	.text
; two word stores and two word loads at neighbouring slots: one strd and one ldrd (D0)
	xdef	_d0
_d0:
FL:
	sub	sp,#16
	str	r2,[sp,#4]
	str	r3,[sp,#8]
	ldr	r0,[sp,#8]
	ldr	r1,[sp,#4]
	subs	r0,r0,r1
	add	sp,#16
	use	[r0]
	bx	lr
FL:
; the second load reads the register the first one writes: both stay (D0)
	xdef	_d0base
_d0base:
FL:
	ldr	r2,[r1]
	ldr	r1,[r1,#4]
	adds	r0,r1,r2
	movs	r1,#0
	movs	r2,#0
	use	[r0]
	bx	lr
FL:
; an increment folded into the next access: pre-indexed while the register lives on (P1)
	xdef	_p1live
_p1live:
FL:
	add	r1,#4
	ldr	r0,[r1]
	adds	r0,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; into the offset, the increment moving after the access (P1)
	xdef	_p1off
_p1off:
FL:
	add	r1,#4
	ldr	r0,[r1,#8]
	adds	r0,r1
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; a register dead after the access: the offset alone (P1)
	xdef	_p1dead
_p1dead:
FL:
	add	r1,#4
	ldr	r0,[r1]
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; a flag-setting increment whose flags are read stays (P1)
	xdef	_p1flags
_p1flags:
FL:
	adds	r1,#4
	ldr	r0,[r1]
	bcc	L1
	adds	r0,#1
L1:
	movs	r1,#0
	use	[r0]
	bx	lr
FL:
; a constant rebuilt 4 above one still in the register: one add (L5)
	xdef	_l5
_l5:
FL:
	movw	r0,#0x1234
	movt	r0,#0x5678
	mov	r2,r0
	movw	r0,#0x1238
	movt	r0,#0x5678
	adds	r0,r2
	movs	r2,#0
	use	[r0]
	bx	lr
FL:
; the same constant again: the second pair goes; a movw whose value is dead goes (L5)
	xdef	_l5same
_l5same:
FL:
	movw	r3,#1
	movt	r3,#2
	mov	r0,r3
	movw	r3,#1
	movt	r3,#2
	adds	r0,r3
	movw	r2,#7
	movs	r2,#0
	movs	r3,#0
	use	[r0]
	bx	lr
FL:
	end
