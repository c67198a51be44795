; put_text for the emulated board: the NUL-ended text at r0 to the host (SYS_WRITE0).
	xdef	_put_text, _printf
_put_text:
	push	{r0,r1,lr}
	movs	r1,r0
	movs	r0,#4
	bkpt	#0xab
	pop	{r0,r1,pc}

; printf: csmith's programs name it but never call it when no hash values are printed.
_printf:
	movs	r0,#0
	bx	lr
