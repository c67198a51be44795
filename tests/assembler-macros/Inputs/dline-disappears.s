; a .dline that pass 0 makes and the later passes do not
start:	movs	r0,#1
	.dline	"x.c:1"
	if	later-start<4
	.dline	"x.c:2"
	endif
	movs	r0,#2
	movs	r0,#3
	movs	r0,#4
later:	movs	r0,#5
