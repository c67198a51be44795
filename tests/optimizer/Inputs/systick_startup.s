; Start-up for programs that take the SysTick exception (qemu-system-arm -M microbit): the
; vector table names _systick_handler, a C function; _stop ends the run with r0 as the exit
; status (semihosting SYS_EXIT_EXTENDED), from the program or from the handler.
	xdef	__vectors, __reset, _stop
	xref	_main, _systick_handler, __idesc__, __sbss, __ebss

__vectors:
	dc.l	0x20004000		; initial stack pointer
	dc.l	__reset+1		; reset
	dc.l	__fault+1		; NMI
	dc.l	__fault+1		; hard fault
	dc.l	0, 0, 0
	dc.l	0			; the linker puts the vector check word here
	dc.l	0, 0, 0
	dc.l	__fault+1		; SVCall
	dc.l	0, 0
	dc.l	__fault+1		; PendSV
	dc.l	_systick_handler+1	; SysTick

__reset:
	include	"init_memory.inc"	; from tools/startup
run:
	bl	_main
_stop:
	ldr	r1,=exit_block
	str	r0,[r1,#4]		; exit code
	movs	r0,#0x20		; SYS_EXIT_EXTENDED
	bkpt	#0xab
	b	_stop

__fault:
	movs	r0,#240			; a fault ends the run with a status of its own
	b	_stop

	switch	.data
exit_block:
	dc.l	0x20026, 0		; reason (application exit) and exit code
