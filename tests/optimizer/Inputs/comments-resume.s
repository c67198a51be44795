; C Compiler for Cortex-M0 (TAVLIN Software)
; Parser V4.10.14 - 19 Dec 2012
; Generator V4.2.1 - 30 Jan 2013
	.info	"kyparse V4.10.14:"
	.info	" -c99"
	.info	" -m 0x3030"
	.info
	.info	"kygen V4.2.1:"
	.info	" -cm"
	.info	" -m0"
	.info
	switch	.text
FL:
FL:
FL:
FL:
FL:
FL:
FL:
FL:
FL:
FL:
FL:
	ldr	r2,=_gs
	ldrh	r3,[r2]
	mov	r2,r3
	ands	r1,r2
	ldr	r1,=_gs
	ldr	r2,=_gs
	ldrh	r3,[r2]
	adds	r4,#1
FL:
FL:
FL: