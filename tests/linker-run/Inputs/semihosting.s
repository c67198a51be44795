; Semihosting calls as programs make them on qemu or a debug probe; _mode (set by the link)
; picks the ending.
	xdef	_main
	xref	_mode
_main:
	ldr	r1,=msg
	movs	r0,#4			; SYS_WRITE0
	bkpt	#0xab
	ldr	r1,=ch
	movs	r0,#3			; SYS_WRITEC
	bkpt	#0xab
	ldr	r1,=writeblock
	movs	r0,#5			; SYS_WRITE
	bkpt	#0xab
	ldr	r2,=_mode
	cmp	r2,#1
	beq	extended
	cmp	r2,#2
	beq	plain
	cmp	r2,#3
	beq	failed
	movs	r0,#1			; SYS_OPEN: not provided
	bkpt	#0xab
	movs	r0,#9
	bx	lr
extended:
	ldr	r1,=block
	movs	r0,#0x20		; SYS_EXIT_EXTENDED
	bkpt	#0xab
	b	extended
plain:
	ldr	r1,=0x20026		; SYS_EXIT, application exit
	movs	r0,#0x18
	bkpt	#0xab
	b	plain
failed:
	ldr	r1,=0x20023		; SYS_EXIT, run-time error
	movs	r0,#0x18
	bkpt	#0xab
	b	failed
msg:	dc.b	"hi there",10,0
ch:	dc.b	"!",0
text:	dc.b	"[written]"
	switch	.data
block:	dc.l	0x20026, 42
writeblock:
	dc.l	1, text, 9
