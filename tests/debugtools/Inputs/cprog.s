; The code and debug description a C unit would produce, written by hand: calc.c with
;   int counter;  struct point { int x; int y; struct point *next; } origin;
;   int add_one(int x) { return x + 1; }      (lines 20 to 22)
; and a reset routine that calls it. The debug directives switch kyasm's own -x records off.
	xdef	__vectors, __reset, add_one, counter, origin

	switch	.text
__vectors:
	dc.l	0x20003f00
	dc.l	__reset+1
	dc.l	0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
	dc.l	0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
__reset:
	movs	r0,#41
	bl	add_one
	ldr	r1,=counter
	str	r0,[r1]
idle:
	b	idle

	.dstart	"calc.c~add_one:20-22"
add_one:
	sub	sp,#4			; the argument's frame slot
	str	r0,[sp]
	.dentry	"calc.c~add_one:-0.4.0.0"
	.dline	"calc.c:21"
	ldr	r0,[sp]
	adds	r0,#1
	.dline	"calc.c:22"
	add	sp,#4
	bx	lr
	.dendfn	"calc.c:22-22"

	switch	.bss
counter:
	ds.l	1
origin:
	ds.l	3

	switch	.debug
	.dfile	"calc.c"
mod:	dc.l	path, fn_add
path:	dc.b	"calc.c", 0, $8c
n_add:	dc.b	"add_one", 0, 6
fn_add:	dc.l	close, mod, n_add, 20, 22, 24, 0, locals, used
n_x:	dc.b	"x", 0, 7
locals:	dc.l	n_x, 0, 24, 0
	dc.l	0
used:	dc.l	0, 0
n_counter:	dc.b	"counter", 0, 6
n_origin:	dc.b	"origin", 0, 6
aux_origin:	dc.l	st_point
m_x:	dc.b	"x", 0, 9
m_y:	dc.b	"y", 0, 9
m_next:	dc.b	"next", 0, 9
aux_next:	dc.l	$3000, st_point
tag_point:	dc.b	"point", 0, 10
st_point:	dc.l	tag_point
	dc.l	m_x, 0, 24, 0
	dc.l	m_y, 4, 24, 0
	dc.l	m_next, 8, $40000048, aux_next
	dc.l	0
	dc.l	12
globals:	dc.l	n_counter, counter, 24, 0
	dc.l	n_origin, origin, 72, aux_origin
	dc.l	0
close:	dc.l	0, mod, 0, 1, 30, 0, 0, globals
