; A small program for the debugger: reset calls a counting routine, then waits.
	xdef	__vectors, __reset, add_one, table

__vectors:
	dc.l	0x20003f00
	dc.l	__reset+1
	dc.l	0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0

__reset:
	movs	r0,#5
	bl	add_one
	movs	r2,r0
loop:
	b	loop

add_one:
	adds	r0,#1
	bx	lr

	switch	.data
counter:
	dc.l	7
	switch	.bss
table:
	ds.b	10
flag:
	ds.b	1
