; Its code is reached, its data section is not.
	xdef	_used, _dead_data
_used:
	movs	r0,#7
	bx	lr
	switch	.data
_dead_data:
	dc.l	1
