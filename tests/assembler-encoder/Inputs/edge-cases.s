; Edge cases of the instruction set that users meet first.
	adds	r0,#-1			; subs r0,#1
	add	sp,#-8			; sub sp,#8
	movs	r0,r1
	push	{r4-r7,lr}
	ldr	r0,[sp,#1020]
	beq	near			; 198 bytes ahead: one halfword
	ds.b	198
near:	beq	far			; 300 bytes ahead: bne over b
	ds.b	298
far:	ldr	r0,=0x12345678
	ldmia	r0!,{r1,r2}
	ldm	r0,{r0,r1}
	pop	{r4-r7,pc}		; the literal follows, word-aligned
