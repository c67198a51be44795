; _main picks a misbehaviour by the value of _mode (set by the command file): 1 loops forever,
; 2 stores to flash, 3 loads a word from an odd address, 4 runs sdiv (not on Cortex-M0).
	xdef	_main
	xref	_mode
_main:
	ldr	r0,=_mode
	cmp	r0,#1
	beq	forever
	cmp	r0,#2
	beq	flash_store
	cmp	r0,#3
	beq	odd_load
	dc.w	0xfb90, 0xf0f1		; sdiv r0, r0, r1
	bx	lr
forever:
	b	forever
flash_store:
	movs	r1,#0
	str	r0,[r1]
	bx	lr
odd_load:
	movs	r1,#1
	ldr	r0,[r1]
	bx	lr
