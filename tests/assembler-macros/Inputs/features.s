; an include found through -i, a macro called twice with \@ labels, an irp loop and if/else
	include	"defs.inc"
delay:	macro
	movs	\1,#\2
\@:	subs	\1,#1
	bne	\@
	endm

	delay	r0,5
	delay	r1,7
	irp	\r,r2,r3,r4
	movs	\r,#0
	endr
	if	COUNT>2
	movs	r5,#1
	else
	movs	r5,#2
	endif
	ifdef	later
	movs	r6,#1
	endif
	ifndef	later
	movs	r6,#2
	endif
	repeat	2
	adds	r7,#1
	endr
later:	adds	r7,#2
; a macro that replaces an instruction reaches it through a doubled backslash
push:	macro
	\\push	{\1}
	adds	\1,#1
	endm
	push	r4
