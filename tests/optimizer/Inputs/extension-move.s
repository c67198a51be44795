; A two-register extension whose source a wider load made: the extension also moves the value,
; so the narrowed load must write the extension's destination.
	section	.text
	xdef	_narrow_into
_narrow_into:
FL:
	ldr	r0,=_gs
	ldrsh	r1,[r0]
	uxtb	r0,r1
	use	[r0]
	bx	lr
FL:
; the destination is read between the load and the extension: the load cannot write it early
	xdef	_narrow_read
_narrow_read:
FL:
	ldrsh	r1,[r0]
	str	r0,[r2]
	uxtb	r0,r1
	use	[r0]
	bx	lr
	end
