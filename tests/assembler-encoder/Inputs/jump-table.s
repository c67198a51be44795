; Jump-table entries hold half the distance of each case from the table.
table:	do	case0-table,case1-table,case2-table
	do.b	case2-table
	do.w	case2-table,0xFFFE
case0:	ds.b	2
case1:	ds.b	0x1F0
case2:	bx	lr
