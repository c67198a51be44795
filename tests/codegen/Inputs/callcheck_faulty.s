; Functions that break the calling convention on purpose, for the call checker's own test:
; each must be reported with what it changed, and the one that keeps everything must not be.
	xdef	_keeps_all, _clobbers_r5, _clobbers_r9, _clobbers_r6_r11, _leaves_sp_low
	switch	.text
_keeps_all:				; changes r4-r7 between a push and a pop
	push	{r4,r5,r6,r7,lr}
	movs	r4,#1
	movs	r5,#2
	movs	r6,#3
	movs	r7,#4
	adds	r0,r1
	pop	{r4,r5,r6,r7,pc}
_clobbers_r5:
	movs	r5,#0
	adds	r0,#1
	bx	lr
_clobbers_r9:
	mov	r9,r0
	bx	lr
_clobbers_r6_r11:
	movs	r6,#9
	mov	r11,r6
	bx	lr
_leaves_sp_low:
	sub	sp,#8
	bx	lr
	end
