; bl to another section and to an external symbol carries a Thumb branch relocation whose
; addend is the distance from the instruction; a literal holding an address carries a 32-bit
; relocation; bl and branches inside the section need none.
	xref	ext
	movs	r0,r0
	bl	ext			; at 2: offset -(2 + 4)
	bl	other			; .data offset 16, from 6 + 4
	bl	local
	ldr	r1,=other
local:	bx	lr			; the literal follows at 0x14
	switch	.data
	ds.b	16
other:	bx	lr
