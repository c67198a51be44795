	.dline	12
