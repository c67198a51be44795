; as the code generator writes it: its own debug directives
	.dfile	"gen.c"
	switch	.debug
L1:	dc.l	0
	switch	.text
	.dstart	"gen.c~main:4-9"
_main:	.dentry	"main"
	.dline	"gen.c:5"
	movs	r0,#0
	.dcall	"_main:8"
	.dline	"gen.c:6"
	bx	lr
	.dopt	"sp",L1+4
	.dendfn	"gen.c:9-9"
	.dstart	"gen.c~:9-9"
	.dendfn	"gen.c:9-9"
