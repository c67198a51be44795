; A function that the command file places 32 MB above the caller.
	xdef	_far
_far:
	bx	lr
