; Arithmetic and flags.
	movs	r0,#5
	movs	r1,#3
	adds	r2,r0,r1		; 8
	subs	r3,r1,r0		; -2
	muls	r1,r0			; 15
	rsbs	r4,r0,#0		; -5
	lsls	r5,r0,#30		; 0x40000000
	lsrs	r6,r5,#32		; 0, carry from bit 31 (0)
	asrs	r7,r4,#32		; -1, carry from bit 31 (1)
	bkpt	#0
