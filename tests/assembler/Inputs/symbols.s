; "a" and "AY" share a hash bucket ((8 * 'A' + 'Y') mod 256 == 'a'); "b" is created between them
	xdef	a,b,AY
a:	dc.b	1
b:	dc.b	2
AY:	dc.b	3
loc:	dc.b	4
1$:	dc.b	5
q:	equ	7
	xref	ext
	dc.l	ext
	xref	never
