; listing layout
	title	"Listing test"
	plen	20
count:	equ	$102
m:	macro
	dc.w	\1
	movs	r1,#1
	endm
start:	movs	r0,#count&$ff
	m	5
	mlist	on
	m	6
	mlist	off
	if	0
	dc.b	1
	endif
	clist	on
	if	0
	dc.b	2
	endif
	clist	off
	dc.l	$0102
	spc	2
	.dline	"x.c:1"
	dlist	on
	.dline	"x.c:2"
	dlist	off
	bl	start
	page
	subttl	"Second part"
	ds.b	3
	dc.b	3
	funa	vstart,start
	funa	vnext,*+2
&	// verilog text
	xdef	start
