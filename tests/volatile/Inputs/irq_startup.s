; Start-up code for programs that take interrupts on qemu's micro:bit board: a vector table of
; the 16 system entries and 32 external ones, with C functions as the handlers of PendSV,
; SysTick and TIMER0 (IRQ 8), and every other entry a fault handler. At reset it initializes
; memory as startup.s does, calls _main and ends the run through semihosting with _main's value
; (SYS_EXIT_EXTENDED); a fault ends it with 240.
	xdef	__vectors, __reset
	xref	_main, __idesc__, __sbss, __ebss, _pendsv_isr, _systick_isr, _timer0_isr

__vectors:
	dc.l	0x20004000		; initial stack pointer: top of RAM
	dc.l	__reset+1		; reset (Thumb)
	dc.l	__fault+1		; NMI
	dc.l	__fault+1		; hard fault
	dc.l	0, 0, 0
	dc.l	0xc4e85011		; the linker replaces this by the vector check word
	dc.l	0, 0, 0
	dc.l	__fault+1		; SVCall
	dc.l	0, 0
	dc.l	_pendsv_isr+1		; PendSV
	dc.l	_systick_isr+1		; SysTick
	dc.l	__fault+1, __fault+1, __fault+1, __fault+1	; IRQ 0-3
	dc.l	__fault+1, __fault+1, __fault+1, __fault+1	; IRQ 4-7
	dc.l	_timer0_isr+1		; IRQ 8: TIMER0
	dc.l	__fault+1, __fault+1, __fault+1			; IRQ 9-11
	dc.l	__fault+1, __fault+1, __fault+1, __fault+1	; IRQ 12-15
	dc.l	__fault+1, __fault+1, __fault+1, __fault+1	; IRQ 16-19
	dc.l	__fault+1, __fault+1, __fault+1, __fault+1	; IRQ 20-23
	dc.l	__fault+1, __fault+1, __fault+1, __fault+1	; IRQ 24-27
	dc.l	__fault+1, __fault+1, __fault+1, __fault+1	; IRQ 28-31

__reset:
	include	"init_memory.inc"
run:
	bl	_main
stop:
	ldr	r2,=0x20026		; ADP_Stopped_ApplicationExit, then the code
	push	{r0}
	push	{r2}
	mov	r1,sp
	movs	r0,#0x20		; SYS_EXIT_EXTENDED
	bkpt	#0xab
hang:
	b	hang
__fault:
	movs	r0,#240
	b	stop
