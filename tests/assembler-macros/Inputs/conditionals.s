; each conditional form puts its case number when true, $80 + the number when false
early:	equ	1
	if	2
	dc.b	1
	else
	dc.b	$81
	endif
	ifne	0
	dc.b	2
	else
	dc.b	$82
	endif
	ifeq	0
	dc.b	3
	else
	dc.b	$83
	endif
	iflt	-1
	dc.b	4
	else
	dc.b	$84
	endif
	ifle	1
	dc.b	5
	else
	dc.b	$85
	endif
	ifgt	$80000000
	dc.b	6
	else
	dc.b	$86
	endif
	ifge	0
	dc.b	7
	else
	dc.b	$87
	endif
	ifc	"ab","ab"
	dc.b	8
	else
	dc.b	$88
	endif
	ifnc	"ab","ab"
	dc.b	9
	else
	dc.b	$89
	endif
	#ifdef	early
	dc.b	10
	#else
	dc.b	$8a
	#endif
	ifdef	late
	dc.b	11
	else
	dc.b	$8b
	endif
	#ifndef	never
	dc.b	12
	endc
	#if	0
	if	1		; not evaluated: inside a skipped part
	dc.b	$ff
	else
	dc.b	$fe		; the else of a skipped if is skipped too
	endif
	elsec
	dc.b	13
	endif
late:	dc.b	14
	ifdef	late		; defined on an earlier line now
	dc.b	15
	endif
text:	lit	"1+2"
	ifdef	text		; the name itself, not its text
	dc.b	16
	endif
