	xdef	_lib_double
_lib_double:
	lsls	r0,r0,#1
	bx	lr
