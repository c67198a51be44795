; Start-up for the example board (qemu-system-arm -M microbit): vector table at 0, stack at the
; top of the 16 KiB RAM. It copies initialized data from its ROM image as the linker's
; initialization table __idesc__ describes it, clears bss, calls _main and hands _main's result
; to the host through semihosting (SYS_EXIT_EXTENDED), so the emulator's exit status is it.
	xdef	__vectors, __reset, _putstr
	xref	_main, __idesc__, __sbss, __ebss

__vectors:
	dc.l	0x20004000		; initial stack pointer
	dc.l	__reset+1		; reset
	dc.l	__fault+1		; NMI
	dc.l	__fault+1		; hard fault
	dc.l	0, 0, 0
	dc.l	0			; the linker puts the vector check word here

__reset:
	include	"init_memory.inc"	; from tools/startup
run:
	bl	_main
exit:
	ldr	r1,=exit_block
	str	r0,[r1,#4]		; exit code
	movs	r0,#0x20		; SYS_EXIT_EXTENDED
	bkpt	#0xab
	b	exit

; Writes the NUL-ended text at r0 to the host console (SYS_WRITE0).
_putstr:
	movs	r1,r0
	movs	r0,#4
	bkpt	#0xab
	bx	lr

__fault:
	movs	r0,#240			; a fault ends the run with a status of its own
	b	exit

	switch	.data
exit_block:
	dc.l	0x20026, 0		; reason (application exit) and exit code
