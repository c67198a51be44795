; Statements that must not assemble, each with its message.
	xref	ext
	movs	r0,#ext			; relocatable immediate
	adds	r0,#here		; relocatable immediate (a label)
here:	ldr	r0,[r1,#ext]		; relocatable offset
	b	ext			; b reaches only its own section
	beq	ext
	ldr	r0,ext			; pc-relative load from another section
	adr	r0,ext
	adds	r0,#-300
	pop	{r4,lr}
	ldr	r0,[sp,#1021]
	nop
	bal	0			; not in this section
	lsrs	r0,r1,#0
	cpsid	f
	rsbs	r0,r1,#1
	isb	#16
	msr	apsr_g,r0
	movs.q	r0,#1
	do.b	ext
	do.w	3
	do	512
	do.w	0x10000
	do	-2
