	xdef	_dead
_dead:
	bx	lr
