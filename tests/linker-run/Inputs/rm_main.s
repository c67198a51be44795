; Reached from the start-up code (a root): calls _used in another module.
	xdef	_main
	xref	_used
_main:
	push	{r4,lr}
	bl	_used
	pop	{r4,pc}
