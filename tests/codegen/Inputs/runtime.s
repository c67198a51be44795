; Test stand-in for the target library's switch dispatch: r0 indexes the table of do.w entries
; (halfword distances from the table) that follows the bl; only r0 changes.
	xdef	c_jtab
	switch	.text
c_jtab:
	push	{r1}
	mov	r1,lr
	subs	r1,#1
	lsls	r0,r0,#1
	ldrh	r0,[r1,r0]
	lsls	r0,r0,#1
	adds	r0,r1,r0
	adds	r0,#1
	pop	{r1}
	bx	r0
	end
