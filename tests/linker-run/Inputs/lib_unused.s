	xdef	_lib_unused
_lib_unused:
	movs	r0,#99
	bx	lr
