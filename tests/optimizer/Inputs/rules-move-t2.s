; C Compiler for Cortex-M3
	switch	.text
; the load's base update is read later: the load stays although r0 is rewritten
	xdef	_wb
_wb:
FL:
	ldr	r0,[r1],#4
	movs	r0,#5
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; nothing reads the base after the load: it goes
	xdef	_wbdead
_wbdead:
FL:
	ldr	r0,[r1],#4
	movs	r0,#5
	use	[r0]
	bx	lr
FL:
