; Byte reversal, extension, rotation and the special-register moves.
	ldr	r0,=0x8180FF7F
	rev	r1,r0			; 0x7FFF8081
	rev16	r2,r0			; 0x80817FFF
	revsh	r3,r0			; 0x00007FFF (low halfword swapped, bit 15 clear)
	sxtb	r4,r0			; 0x0000007F
	sxth	r5,r0			; 0xFFFFFF7F
	uxtb	r6,r1			; 0x81
	movs	r7,#8
	rors	r0,r7			; 0x7F8180FF
	cpsid	i
	mrs	r7,primask		; 1
	cpsie	i
	mrs	r6,primask		; 0
	uxth	r6,r6
	adds	r6,#0x81
	tst	r0,r0			; N from bit 31 (0), Z 0
	bkpt	#0
	b	.lit
.lit:
