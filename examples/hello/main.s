; The example program: greets through the host console, then returns the sum of an
; initialized table plus a counter in bss, which becomes the emulator's exit status (42).
	xdef	_main
	xref	_putstr

_main:
	push	{r4,lr}
	ldr	r0,=greeting
	bl	_putstr
	ldr	r1,=_table
	movs	r0,#0
	movs	r2,#0
sum:
	ldr	r3,[r1,r2]
	adds	r0,r0,r3
	adds	r2,#4
	cmp	r2,#16
	blo	sum
	ldr	r1,=_count
	ldr	r4,[r1]			; bss starts cleared
	adds	r0,r0,r4
	pop	{r4,pc}

greeting:
	dc.b	"hello from a Cortex-M0", 10, 0

	switch	.data
_table:
	dc.l	5, 10, 12, 15
	switch	.bss
_count:
	ds.l	1
