; Stand-in target start-up code for running linked test programs in the emulator (kyrun).
;
; The vector table comes first, so this module must be the first one in .text at address 0.
; At reset it copies every initialized segment from its ROM image to RAM as the linker's
; initialization descriptor __idesc__ describes it, clears the bss range __sbss..__ebss
; (defined by the link command file), calls _main and stops on bkpt with _main's result in r0.
;
; __idesc__ on Cortex-M (32-bit values, little-endian):
;   +0  address of the first ROM image (the images follow one another)
;   then one 12-byte entry per initialized segment:
;       flag byte (0 ends the table), 3 padding bytes, RAM start, end of this segment's image
	xdef	__vectors, __reset
	xref	_main, __idesc__, __sbss, __ebss

__vectors:
	dc.l	0x20004000		; initial stack pointer: top of RAM
	dc.l	__reset+1		; reset (Thumb)
	dc.l	__fault+1		; NMI
	dc.l	__fault+1		; hard fault
	dc.l	0, 0, 0
	dc.l	0xc4e85011		; the linker replaces this by the vector check word

__reset:
	ldr	r0,=__idesc__
	ldr	r1,[r0]			; r1: next ROM image byte
	adds	r0,#4			; r0: current entry
next_entry:
	ldrb	r2,[r0]
	cmp	r2,#0
	beq	clear_bss
	ldr	r3,[r0,#4]		; r3: RAM destination
	ldr	r4,[r0,#8]		; r4: end of this image
copy:
	cmp	r1,r4
	bhs	entry_done
	ldrb	r2,[r1]
	strb	r2,[r3]
	adds	r1,#1
	adds	r3,#1
	b	copy
entry_done:
	adds	r0,#12
	b	next_entry
clear_bss:
	ldr	r0,=__sbss
	ldr	r1,=__ebss
	movs	r2,#0
clear:
	cmp	r0,r1
	bhs	run
	strb	r2,[r0]
	adds	r0,#1
	b	clear
run:
	bl	_main
	bkpt	#0
__fault:
	movs	r0,#0xee
	bkpt	#1
