	.syntax unified
	.thumb
	movs	r0,#5
1:	subs	r0,#1
	bne	1b
	movs	r1,#7
2:	subs	r1,#1
	bne	2b
	movs	r2,#0
	movs	r3,#0
	movs	r4,#0
	movs	r5,#1
	movs	r6,#2
	adds	r7,#1
	adds	r7,#1
	adds	r7,#2
	push	{r4}
	adds	r4,#1
