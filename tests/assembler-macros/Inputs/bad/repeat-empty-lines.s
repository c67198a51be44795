count	set	0
	repeat	2000000000
count	set	count+1
	endr
