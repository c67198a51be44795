; Start-up code for programs with frames larger than the board's usual 16 KiB of RAM: run them
; with kyrun -r 0x200000 (2 MiB); the stack starts at the top of that RAM.
	xdef	__vectors, __reset
	xref	_main, __idesc__, __sbss, __ebss

__vectors:
	dc.l	0x20200000		; initial stack pointer: top of 2 MiB of RAM
	dc.l	__reset+1		; reset (Thumb)
	dc.l	__fault+1		; NMI
	dc.l	__fault+1		; hard fault
	dc.l	0, 0, 0
	dc.l	0xc4e85011		; the linker replaces this by the vector check word

__reset:
	include	"init_memory.inc"
run:
	bl	_main
	bkpt	#0
__fault:
	movs	r0,#0xee
	bkpt	#1
