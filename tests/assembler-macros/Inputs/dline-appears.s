; a .dline that only the later passes make (later-start is known from pass 1 on)
start:	movs	r0,#1
	if	later-start>4
	.dline	"x.c:1"
	endif
	.dline	"x.c:22"
	movs	r0,#2
	movs	r0,#3
	movs	r0,#4
later:	movs	r0,#5
