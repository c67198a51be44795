; a literal load ahead of 126 branches to the next line and a conditional branch: the
; branches settle in pass 1 and 2, and the literal must not be judged misaligned meanwhile
	ldr	r0,lit
	b	f0
f0:
	b	f1
f1:
	b	f2
f2:
	b	f3
f3:
	b	f4
f4:
	b	f5
f5:
	b	f6
f6:
	b	f7
f7:
	b	f8
f8:
	b	f9
f9:
	b	f10
f10:
	b	f11
f11:
	b	f12
f12:
	b	f13
f13:
	b	f14
f14:
	b	f15
f15:
	b	f16
f16:
	b	f17
f17:
	b	f18
f18:
	b	f19
f19:
	b	f20
f20:
	b	f21
f21:
	b	f22
f22:
	b	f23
f23:
	b	f24
f24:
	b	f25
f25:
	b	f26
f26:
	b	f27
f27:
	b	f28
f28:
	b	f29
f29:
	b	f30
f30:
	b	f31
f31:
	b	f32
f32:
	b	f33
f33:
	b	f34
f34:
	b	f35
f35:
	b	f36
f36:
	b	f37
f37:
	b	f38
f38:
	b	f39
f39:
	b	f40
f40:
	b	f41
f41:
	b	f42
f42:
	b	f43
f43:
	b	f44
f44:
	b	f45
f45:
	b	f46
f46:
	b	f47
f47:
	b	f48
f48:
	b	f49
f49:
	b	f50
f50:
	b	f51
f51:
	b	f52
f52:
	b	f53
f53:
	b	f54
f54:
	b	f55
f55:
	b	f56
f56:
	b	f57
f57:
	b	f58
f58:
	b	f59
f59:
	b	f60
f60:
	b	f61
f61:
	b	f62
f62:
	b	f63
f63:
	b	f64
f64:
	b	f65
f65:
	b	f66
f66:
	b	f67
f67:
	b	f68
f68:
	b	f69
f69:
	b	f70
f70:
	b	f71
f71:
	b	f72
f72:
	b	f73
f73:
	b	f74
f74:
	b	f75
f75:
	b	f76
f76:
	b	f77
f77:
	b	f78
f78:
	b	f79
f79:
	b	f80
f80:
	b	f81
f81:
	b	f82
f82:
	b	f83
f83:
	b	f84
f84:
	b	f85
f85:
	b	f86
f86:
	b	f87
f87:
	b	f88
f88:
	b	f89
f89:
	b	f90
f90:
	b	f91
f91:
	b	f92
f92:
	b	f93
f93:
	b	f94
f94:
	b	f95
f95:
	b	f96
f96:
	b	f97
f97:
	b	f98
f98:
	b	f99
f99:
	b	f100
f100:
	b	f101
f101:
	b	f102
f102:
	b	f103
f103:
	b	f104
f104:
	b	f105
f105:
	b	f106
f106:
	b	f107
f107:
	b	f108
f108:
	b	f109
f109:
	b	f110
f110:
	b	f111
f111:
	b	f112
f112:
	b	f113
f113:
	b	f114
f114:
	b	f115
f115:
	b	f116
f116:
	b	f117
f117:
	b	f118
f118:
	b	f119
f119:
	b	f120
f120:
	b	f121
f121:
	b	f122
f122:
	b	f123
f123:
	b	f124
f124:
	b	f125
f125:
	beq	t
t:	bx	lr
	ds.b	2
lit:	dc.l	1
