; Two calls to a function placed 32 MB away: each is out of the bl range.
	xdef	_near
	xref	_far
_near:
	bl	_far
	bl	_far
	bx	lr
