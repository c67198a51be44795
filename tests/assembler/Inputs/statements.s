; statement forms: labels, keywords in any case, suffixes, comments
lab1:
lab2: frob
DC.B 1
	Dc.W 2
movs r0,r1
	nop
	equ 5
q: equ 3
 dc.b 1 ; fine
 dc.b 2 // fine
 dc.b 3 4
r0: dc.b 1
	ldr.w r0,[r1]
	movs.x r0,r1
