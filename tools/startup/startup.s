; Stand-in target start-up code for running linked test programs in the emulator (kyrun).
;
; The vector table comes first, so this module must be the first one in .text at address 0.
; At reset it copies every initialized segment from its ROM image to RAM as the linker's
; initialization descriptor __idesc__ describes it, clears the bss range __sbss..__ebss
; (defined by the link command file), calls _main and stops on bkpt with _main's result in r0.
; Assembled with -d BIG_RAM=1 the stack starts at the top of 2 MiB of RAM instead of 16 KiB,
; for programs with large frames run with kyrun -r 0x200000.
	xdef	__vectors, __reset
	xref	_main, __idesc__, __sbss, __ebss

__vectors:
	ifdef	BIG_RAM
	dc.l	0x20200000		; initial stack pointer: top of 2 MiB of RAM
	else
	dc.l	0x20004000		; initial stack pointer: top of RAM
	endif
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
