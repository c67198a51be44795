; fourteen calls of a macro with a \@ label: call 11 must not meet the file macro's labels of call 1
lbl:	macro
\@:	dc.b	\#
	endm
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
	lbl
