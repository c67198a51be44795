; Calls whose argument registers only their `use` lines name: a rule that re-makes the call
; from its text must keep the arguments set.
	section	.text
	xdef	_through_copy
_through_copy:
FL:
	push	{r4,r5,lr}
	movs	r0,#7
	mov	r4,r5
	use	[r0]
	blx	r4
	use	[r0]
	pop	{r4,r5,pc}
	end
