; Nothing refers to this module.
	xdef	_dead
_dead:
	bx	lr
