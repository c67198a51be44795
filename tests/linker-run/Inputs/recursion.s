; A recursive function, a tail jump to a function without frame record and a call that the
; command file removes with +dep.
	xdef	_main, _f, _k
	.dcall	"8,0,_main"
	.dcall	"4,0,_f"
	.dcall	"_main:_f"
	.dcall	"_f:_f"
	.dcall	"_main:_h.J"
	.dcall	"_main:_k"
	.dcall	"2,0,_k"
_main:
	bx	lr
_f:
	bx	lr
_k:
	bx	lr
