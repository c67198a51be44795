; Call checker for compiled code on the emulated board (test fixture).
;
; A call rewritten to pass through here reaches its function with r4-r11 holding fixed patterns
; and the caller's stack pointer, stack arguments and r0-r3 untouched. After the return every
; one of r4-r11 must still hold its pattern and sp must be what it was at the call; any that
; does not is reported through semihosting:
;	callcheck 0xADDRESS name: changed r5 sp
; The caller then gets its own r4-r11 and sp back and the result in r0:r1, as after a
; direct call, so the program runs on and gives the output it gives unchecked.
;
; Entries (reached with bl, so lr is the caller's return address):
;	__chk_call	r12 = address of a record: dc.l function+1, then the NUL-ended name
;	__chk_ptr	r12 = the function's address (a call through a pointer)
; Calls nest up to CHK_LEVELS deep; deeper ones go straight to their function unchecked.
	xdef	__chk_call, __chk_ptr

	ifndef	CHK_LEVELS
CHK_LEVELS:	equ	24
	endif

; One level of saved state.
F_R4:	equ	0			; the caller's r4-r11 at 0..28
F_LR:	equ	32
F_SP:	equ	36
F_TARGET:	equ	40
F_NAME:	equ	44			; 0 through a pointer
F_R0:	equ	48
F_R1:	equ	52
F_SIZE:	equ	56

P4:	equ	0x4A4A0404
P5:	equ	0x5B5B0505
P6:	equ	0x6C6C0606
P7:	equ	0x7D7D0707
P8:	equ	0x8E8E0808
P9:	equ	0x9F9F0909
P10:	equ	0xA0A00A0A
P11:	equ	0xB1B10B0B

	switch	.text
__chk_ptr:
	push	{r4,r5}
	movs	r4,#0
	b	chk_enter
__chk_call:
	push	{r4,r5}
	mov	r4,r12			; the record
chk_enter:
	ldr	r5,=chk_top
	ldr	r5,[r5]
	cmp	r5,#0
	bne	chk_have_top
	ldr	r5,=chk_frames		; the first call (bss starts cleared)
chk_have_top:
	push	{r4}
	ldr	r4,=chk_frames+CHK_LEVELS*F_SIZE
	cmp	r5,r4
	pop	{r4}
	bhs	chk_unchecked
	str	r4,[r5,#F_NAME]
	cmp	r4,#0
	beq	chk_target_known
	ldr	r4,[r4]			; the record's function
	mov	r12,r4
chk_target_known:
	str	r6,[r5,#F_R4+8]
	str	r7,[r5,#F_R4+12]
	mov	r6,r8
	str	r6,[r5,#F_R4+16]
	mov	r6,r9
	str	r6,[r5,#F_R4+20]
	mov	r6,r10
	str	r6,[r5,#F_R4+24]
	mov	r6,r11
	str	r6,[r5,#F_R4+28]
	mov	r6,lr
	str	r6,[r5,#F_LR]
	mov	r6,r12
	str	r6,[r5,#F_TARGET]
	pop	{r6,r7}			; the caller's r4 and r5
	str	r6,[r5,#F_R4]
	str	r7,[r5,#F_R4+4]
	mov	r6,sp
	str	r6,[r5,#F_SP]
	movs	r6,r5
	adds	r6,#F_SIZE
	ldr	r7,=chk_top
	str	r6,[r7]
	ldr	r4,=P8
	mov	r8,r4
	ldr	r4,=P9
	mov	r9,r4
	ldr	r4,=P10
	mov	r10,r4
	ldr	r4,=P11
	mov	r11,r4
	ldr	r4,=P4
	ldr	r5,=P5
	ldr	r6,=P6
	ldr	r7,=P7
	blx	r12
	; r0:r1 hold the result; r2 and r3 are free
	ldr	r3,=chk_top
	ldr	r2,[r3]
	subs	r2,#F_SIZE
	str	r2,[r3]
	str	r0,[r2,#F_R0]
	str	r1,[r2,#F_R1]
	movs	r3,#0			; bit n: register r(n+4) changed; bit 8: sp
	ldr	r0,=P4
	cmp	r4,r0
	beq	chk_5
	adds	r3,#1
chk_5:	ldr	r0,=P5
	cmp	r5,r0
	beq	chk_6
	adds	r3,#2
chk_6:	ldr	r0,=P6
	cmp	r6,r0
	beq	chk_7
	adds	r3,#4
chk_7:	ldr	r0,=P7
	cmp	r7,r0
	beq	chk_8
	adds	r3,#8
chk_8:	mov	r1,r8
	ldr	r0,=P8
	cmp	r1,r0
	beq	chk_9
	adds	r3,#16
chk_9:	mov	r1,r9
	ldr	r0,=P9
	cmp	r1,r0
	beq	chk_10
	adds	r3,#32
chk_10:	mov	r1,r10
	ldr	r0,=P10
	cmp	r1,r0
	beq	chk_11
	adds	r3,#64
chk_11:	mov	r1,r11
	ldr	r0,=P11
	cmp	r1,r0
	beq	chk_sp
	adds	r3,#128
chk_sp:	mov	r1,sp
	ldr	r0,[r2,#F_SP]
	mov	sp,r0			; the caller's sp in any case
	cmp	r1,r0
	beq	chk_done
	adds	r3,#255
	adds	r3,#1
chk_done:
	cmp	r3,#0
	beq	chk_restore
	bl	chk_report
chk_restore:
	ldr	r0,[r2,#F_R4+16]
	mov	r8,r0
	ldr	r0,[r2,#F_R4+20]
	mov	r9,r0
	ldr	r0,[r2,#F_R4+24]
	mov	r10,r0
	ldr	r0,[r2,#F_R4+28]
	mov	r11,r0
	ldr	r4,[r2,#F_R4]
	ldr	r5,[r2,#F_R4+4]
	ldr	r6,[r2,#F_R4+8]
	ldr	r7,[r2,#F_R4+12]
	ldr	r3,[r2,#F_LR]
	ldr	r0,[r2,#F_R0]
	ldr	r1,[r2,#F_R1]
	bx	r3

; Deeper than the levels kept: straight to the function, which returns to the caller.
chk_unchecked:
	cmp	r4,#0
	beq	chk_jump
	ldr	r4,[r4]
	mov	r12,r4
chk_jump:
	pop	{r4,r5}
	bx	r12

; r2 = the level, r3 = the mask of what changed; writes r0, r1, r3-r7 and lr.
chk_report:
	push	{r2,lr}
	movs	r7,r3
	ldr	r0,=chk_head
	bl	chk_put
	ldr	r0,[r2,#F_TARGET]
	bl	chk_hex
	ldr	r0,[r2,#F_NAME]
	cmp	r0,#0
	beq	chk_no_name
	adds	r0,#4			; the name after the record's word, behind a blank
	ldr	r1,=chk_blank
	movs	r4,r0
	movs	r0,r1
	bl	chk_put
	movs	r0,r4
	bl	chk_put
chk_no_name:
	ldr	r0,=chk_changed
	bl	chk_put
	ldr	r4,=chk_names
	movs	r5,#0
chk_next_reg:
	movs	r0,#1
	lsls	r0,r5
	tst	r0,r7
	beq	chk_skip
	lsls	r0,r5,#2		; names are 5 bytes apart
	adds	r0,r5
	adds	r0,r4
	bl	chk_put
chk_skip:
	adds	r5,#1
	cmp	r5,#9
	blo	chk_next_reg
	ldr	r0,=chk_newline
	bl	chk_put
	pop	{r2,pc}

; The NUL-ended text at r0 through SYS_WRITE0.
chk_put:
	push	{r0,r1,lr}
	movs	r1,r0
	movs	r0,#4
	bkpt	#0xab
	pop	{r0,r1,pc}

; r0 as eight hexadecimal digits; writes r0, r1, r3 and r6.
chk_hex:
	push	{lr}
	ldr	r1,=chk_digits+8
	movs	r3,#8
chk_digit:
	subs	r1,#1
	movs	r6,#15
	ands	r6,r0
	cmp	r6,#10
	blo	chk_decimal
	adds	r6,#'a'-'0'-10
chk_decimal:
	adds	r6,#'0'
	strb	r6,[r1]
	lsrs	r0,#4
	subs	r3,#1
	bne	chk_digit
	movs	r0,r1
	bl	chk_put
	pop	{pc}

chk_head:	dc.b	"callcheck 0x",0
chk_blank:	dc.b	" ",0
chk_changed:	dc.b	": changed",0
chk_newline:	dc.b	10,0
chk_names:	dc.b	" r4",0,0," r5",0,0," r6",0,0," r7",0,0," r8",0,0," r9",0,0
	dc.b	" r10",0," r11",0," sp",0,0

	switch	.bss
	align	4
chk_top:	ds.l	1
chk_frames:	ds.b	CHK_LEVELS*F_SIZE
chk_digits:	ds.b	9			; eight digits and the NUL (bss starts cleared)
	end
