; Nothing to load: only a bss variable.
	xdef	total
	switch	.bss
total:
	ds.l	1
