; _main: 10+20+30 from initialized data through a 32-bit pointer, plus a bss word that must
; read 0, plus a library routine (5 doubled), plus a call to a function of a third module
; (which calls back into this one: a backward bl).
	xdef	_main, _add_one
	xref	_table_sum, _counter, _lib_double, _plus_two

_main:
	push	{r4,lr}
	bl	_table_sum
	movs	r4,r0
	ldr	r1,=_counter
	ldr	r0,[r1]
	adds	r4,r4,r0
	movs	r0,#5
	bl	_lib_double
	adds	r4,r4,r0
	movs	r0,r4
	bl	_plus_two
	pop	{r4,pc}
_add_one:
	adds	r0,#1
	bx	lr
