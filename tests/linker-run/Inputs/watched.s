; Loads and stores of every size in a peripheral window at 0x50000000 and in RAM, for the access
; log: a poll of the word at +8 until it is nonzero (a -s rule sets it), the number of polls as
; the exit value. A counter in bss is cleared by the start-up code before _main runs.
	xdef	_main, _count
_main:
	ldr	r0,=0x50000000
	movs	r1,#0xa5
	str	r1,[r0]
	strb	r1,[r0,#5]
	ldrh	r2,[r0,#4]
	strh	r2,[r0,#6]
	ldrb	r2,[r0]
	movs	r3,#0
poll:
	adds	r3,#1
	ldr	r2,[r0,#8]
	cmp	r2,#0
	beq	poll
	ldr	r1,=_count
	str	r3,[r1]
	movs	r0,r3
	bx	lr

	switch	.bss
_count:
	ds.l	1
