	xdef	_start
_start:
	b	_start
