; Initialized data, a pointer to it (32-bit relocation into RAM) and a bss word.
	xdef	_table_sum, _counter, _plus_two
	xref	_add_one
	switch	.data
_values:
	dc.l	10, 20, 30
_pointer:
	dc.l	_values
	switch	.bss
_counter:
	ds.l	1
	switch	.text
_table_sum:
	ldr	r1,=_pointer
	ldr	r1,[r1]
	ldr	r0,[r1]
	ldr	r2,[r1,#4]
	adds	r0,r0,r2
	ldr	r2,[r1,#8]
	adds	r0,r0,r2
	bx	lr
_plus_two:
	push	{r4,lr}
	bl	_add_one
	adds	r0,#1
	pop	{r4,pc}
