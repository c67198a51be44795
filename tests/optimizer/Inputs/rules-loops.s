; C Compiler for Cortex-M0
	switch	.text
; S1: the store comes before an if-then block that leaves r0 alone: it moves behind the back
; branch
	xdef	_s1ifthen
_s1ifthen:
FL:
	movs	r2,#0
L40:
	adds	r0,#3
	str	r0,[r1,#4]
	cmp	r2,r3
	bne	L41
	adds	r3,#1
L41:
	adds	r2,#1
	cmp	r2,#20
	blt	L40
	use	[r0]
	bx	lr
FL:
; both arms of an if-else store r0 to the slot: the later store moves out, the other stays
	xdef	_s1ifelse
_s1ifelse:
FL:
	movs	r2,#0
L42:
	cmp	r2,r3
	beq	L43
	adds	r0,#1
	str	r0,[r1,#4]
	b	L44
L43:
	adds	r0,#2
	str	r0,[r1,#4]
L44:
	adds	r2,#1
	cmp	r2,#20
	blt	L42
	use	[r0]
	bx	lr
FL:
; the store is inside the if-then block: a round without it leaves the slot as it was, the
; store stays
	xdef	_s1cond
_s1cond:
FL:
	movs	r2,#0
L45:
	adds	r0,#3
	cmp	r2,r3
	bne	L46
	str	r0,[r1,#4]
L46:
	adds	r2,#1
	cmp	r2,#20
	blt	L45
	use	[r0]
	bx	lr
FL:
; the if-then block after the store changes r0 (in the last round too): the slot holds the older
; value, the store stays
	xdef	_s1ifwrite
_s1ifwrite:
FL:
	movs	r2,#0
L47:
	str	r0,[r1,#4]
	cmp	r2,#19
	bne	L48
	adds	r0,#1
L48:
	adds	r2,#1
	cmp	r2,#20
	blt	L47
	use	[r0]
	bx	lr
FL:
; the if-then block loads through another register that may address the slot: the store stays
	xdef	_s1ifread
_s1ifread:
FL:
	movs	r2,#0
L49:
	adds	r0,#3
	str	r0,[r1,#4]
	cmp	r2,#7
	bne	L51
	ldr	r3,[r4]
	adds	r0,r3
	str	r0,[r1,#4]
L51:
	adds	r2,#1
	cmp	r2,#20
	blt	L49
	use	[r0]
	bx	lr
FL:
; a rotated loop entered at its test: the slot holds r0 on the way in (loaded from there), so a
; loop that runs no round may store it too: the store moves out
	xdef	_s1rotated
_s1rotated:
FL:
	lsls	r3,r3,#28
	lsrs	r3,r3,#28
	movs	r2,#0
	ldr	r0,[r1,#4]
	b	L56
L55:
	adds	r0,#3
	str	r0,[r1,#4]
	adds	r2,#1
L56:
	cmp	r2,r3
	blt	L55
	use	[r0]
	bx	lr
FL:
; the slot does not hold r0 on the way in: a loop that runs no round must leave it, the store
; stays
	xdef	_s1rotatednew
_s1rotatednew:
FL:
	lsls	r3,r3,#28
	lsrs	r3,r3,#28
	movs	r2,#0
	movs	r0,#9
	b	L58
L57:
	adds	r0,#3
	str	r0,[r1,#4]
	adds	r2,#1
L58:
	cmp	r2,r3
	blt	L57
	use	[r0]
	bx	lr
FL:
; S1 round an inner loop: the store follows a rotated inner loop that adds to r0; every way
; out of the outer loop passes the store after the last change of r0: it moves out
	xdef	_s1inner
_s1inner:
FL:
	movs	r2,#0
L80:
	movs	r3,#0
	b	L82
L81:
	adds	r0,r3
	adds	r3,#1
L82:
	cmp	r3,r2
	blt	L81
	str	r0,[r1,#4]
	adds	r2,#1
	cmp	r2,#5
	blt	L80
	use	[r0]
	bx	lr
FL:
; the store comes before the inner loop, which changes r0 on its way round: the slot no longer
; holds r0 when the outer loop ends, the store stays
	xdef	_s1innerafter
_s1innerafter:
FL:
	movs	r2,#0
L83:
	str	r0,[r1,#4]
	movs	r3,#0
	b	L85
L84:
	adds	r0,r3
	adds	r3,#1
L85:
	cmp	r3,r2
	blt	L84
	adds	r2,#1
	cmp	r2,#5
	blt	L83
	use	[r0]
	bx	lr
FL:
; a global's address reloaded before the store every round (the register serves as a
; temporary before): the reload stays, the store moves out, as the register still holds the
; address behind the back branch
	xdef	_s1global
_s1global:
FL:
	movs	r2,#0
L86:
	movs	r1,#3
	adds	r0,r1
	adds	r0,r2
	ldr	r1,=_s1g
	str	r0,[r1]
	adds	r2,#1
	cmp	r2,#5
	blt	L86
	use	[r0]
	bx	lr
FL:
; the address register serves as a temporary after the store: behind the back branch it holds
; no address, the store stays
	xdef	_s1globaltemp
_s1globaltemp:
FL:
	movs	r2,#0
L87:
	adds	r0,r2
	ldr	r1,=_s1g
	str	r0,[r1]
	movs	r1,#3
	adds	r2,r1
	cmp	r2,#9
	blt	L87
	use	[r0]
	bx	lr
FL:
; M1 round a loop: the value loaded before the loop is still there every round (nothing in the
; loop writes r0, r1 or memory): the reload in the loop goes
	xdef	_m1loop
_m1loop:
FL:
	lsls	r3,r3,#28
	lsrs	r3,r3,#28
	ldr	r0,[r1,#4]
	adds	r2,r0
L52:
	ldr	r0,[r1,#4]
	adds	r2,r0
	subs	r3,#1
	bgt	L52
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; the loop stores to the slot after the reload: the reload stays
	xdef	_m1loopstore
_m1loopstore:
FL:
	lsls	r3,r3,#28
	lsrs	r3,r3,#28
	ldr	r0,[r1,#4]
	adds	r2,r0
L53:
	ldr	r0,[r1,#4]
	adds	r2,r0
	str	r2,[r1,#4]
	subs	r3,#1
	bgt	L53
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; the loop moves the base: the reload stays
	xdef	_m1loopbase
_m1loopbase:
FL:
	lsls	r3,r3,#28
	lsrs	r3,r3,#28
	ldr	r0,[r1,#4]
	adds	r2,r0
L54:
	ldr	r0,[r1,#4]
	adds	r2,r0
	adds	r1,#4
	subs	r3,#1
	bgt	L54
	mov	r0,r2
	use	[r0]
	bx	lr
FL:
; S2 across jumps: both chains reach their last line through a label only a jump leads to: the
; second chain goes
	xdef	_s2jump
_s2jump:
FL:
	mov	r1,r4
	b	L62
L62:
	ldr	r1,[r1,#8]
	adds	r0,r1
	mov	r1,r4
	b	L63
L63:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
FL:
; S2 across a join: both paths into the first chain's label set r1 alike (one by the line
; before its conditional branch): the second chain goes
	xdef	_s2join
_s2join:
FL:
	cmp	r2,#0
	mov	r1,r4
	beq	L91
	adds	r0,#1
	mov	r1,r4
L91:
	ldr	r1,[r1,#8]
	adds	r0,r1
	mov	r1,r4
	b	L92
L92:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
FL:
; the first chain's label is a join (the other path loads 4 bytes further on): both stay
	xdef	_s2joined
_s2joined:
FL:
	lsrs	r2,r2,#1
	bcs	L65
	mov	r1,r4
	b	L66
L65:
	adds	r1,r4,#4
L66:
	ldr	r1,[r1,#8]
	adds	r0,r1
	mov	r1,r4
	b	L67
L67:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
FL:
; a store through another register between the chains: both stay
	xdef	_s2jumpstore
_s2jumpstore:
FL:
	mov	r1,r4
	b	L68
L68:
	ldr	r1,[r1,#8]
	adds	r0,r1
	str	r0,[r5]
	mov	r1,r4
	b	L69
L69:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
FL:
; S2, the second chain across a join: both paths into the later line's label end by setting r1
; alike (one by the line before its conditional branch): the whole second chain goes
	xdef	_s2secondjoin
_s2secondjoin:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r1
	cmp	r2,#0
	mov	r1,r4
	beq	L95
	adds	r0,#1
	mov	r1,r4
L95:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
FL:
; the same, but the then-block reads r1 after the line before the branch set it: all stay
	xdef	_s2secondread
_s2secondread:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r1
	cmp	r2,#0
	mov	r1,r4
	beq	L96
	adds	r0,r1
	mov	r1,r4
L96:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
FL:
; the same, but the then-block may leave for a return that reads r1: all stay
	xdef	_s2secondexit
_s2secondexit:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r1
	cmp	r2,#0
	mov	r1,r4
	beq	L97
	cmp	r3,#5
	bgt	L98
	mov	r1,r4
L97:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
L98:
	adds	r0,r1
	use	[r0]
	bx	lr
FL:
; the paths into the join set r1 from different registers: all stay
	xdef	_s2secondother
_s2secondother:
FL:
	mov	r1,r4
	ldr	r1,[r1,#8]
	adds	r0,r1
	cmp	r2,#0
	mov	r1,r4
	beq	L99
	adds	r0,#1
	mov	r1,r5
L99:
	ldr	r1,[r1,#8]
	adds	r0,r3,r1
	use	[r0]
	bx	lr
FL:
	end
