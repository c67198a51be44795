; Macro and repeat behaviours, each visible as data bytes
named:	macro	\first,\second
	dc.b	\first,\(second)0,\#
	endm
pos:	macro
	dc.b	\#,\2,\1
	endm
suffix:	macro
	dc.b	'\0'
	endm
all:	macro
	dc.b	\*
	endm
quoted:	macro
	dc.b	\#
	dc.b	"\1"
	endm
early:	macro
	dc.b	1
	if	\1
	mexit
	endif
	dc.b	2
	endm
outer:	macro
	repeat	\1
	dc.b	\2
	endr
inner:	macro
	dc.b	\1+\1
	endm
	endm

	named	1,2		; 01 14 02
	named	3		; 03 00 01 (missing named argument: nothing)
	pos	7,8		; 02 08 07
	suffix.q		; 71
	all	4,5,6		; 04 05 06
	quoted	"a,b",'c'	; 02 61 2c 62
	early	1		; 01
	early	0		; 01 02
	dc.b	$ee		; ee: the if closed by mexit left no frame open
	outer	3,9		; 09 09 09
	inner	6		; 06: the outer call replaced \1 in the inner body by its own 3
	repeat	0
	dc.b	$ff
	endr
	repeat	2
	repeat	2
	dc.b	\#+$10		; 10 10 10 10: no arguments in a repeat
	endr
	endr
	irp	\v,1,2,3
	dc.b	\v*3		; 03 06 09
	rexit
	dc.b	$55		; still comes: rexit ends after the current repetition
	endr
	irp	7,8
	dc.b	\1		; 07 08
	endr
leave:	macro
	repeat	3
	dc.b	$a1
	if	1
	mexit
	endif
	endr
	dc.b	$a2
	endm
	leave			; a1: mexit ends the repeat and the macro around it
