; Call records of three functions and an interrupt root, a call through a pointer and a taken
; address; the code itself only has to exist.
	xdef	_main, _f, _isr
	.dcall	"8,0,_main"
	.dcall	"4,0,_f"
	.dcall	"_main:_f"
	.dcall	"16,0;_isr"
	.dcall	"_isr:_f"
	.dcall	"_main:"
	.dcall	":_g"
	.dcall	"0,0,_g"
_main:
	movs	r0,#1
	bx	lr
_f:
	bx	lr
_isr:
	bx	lr
_g:
	bx	lr
