; hand-written source with line information
	xdef	start,buf
start:	movs	r0,#1
	adds	r0,#2
	switch	.data
buf:	ds.b	10
	switch	.text
	bx	lr
