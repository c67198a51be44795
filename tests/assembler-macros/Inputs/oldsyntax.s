* old syntax: a comment line, labels in column 1 without ':'
pair	macro
	dc.b	\1,\2
	endm
one	macro
	dc.b	7\2
	endm
	pair	'a','b'
	one	1
here	dc.b	3
