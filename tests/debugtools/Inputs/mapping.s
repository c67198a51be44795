; Code with the three kinds of data a code segment holds: the vector table, a literal pool and
; the jump table behind a call of c_jtab.
	xdef	__vectors, __reset, pick, c_jtab, total

__vectors:
	dc.l	0x20003f00
	dc.l	__reset+1
	dc.l	0, 0, 0, 0, 0, 0
	dc.l	__reset+1

__reset:
	ldr	r0,=0x12345678
	movs	r0,#2
	bl	pick
loop:
	b	loop

pick:
	push	{lr}
	cmp	r0,#3
	bhs	out
	bl	c_jtab
tab:
	do.w	c0-tab
	do.w	c1-tab
	do.w	c2-tab
out:
	movs	r0,#0
	pop	{pc}
c0:	movs	r0,#10
	pop	{pc}
c1:	movs	r0,#11
	pop	{pc}
c2:	movs	r0,#12
	pop	{pc}

c_jtab:
	mov	r1,lr
	subs	r1,#1
	lsls	r0,#1
	ldrh	r0,[r1,r0]
	adds	r0,r1
	adds	r0,#1
	bx	r0

	switch	.bss
total:
	ds.l	1
