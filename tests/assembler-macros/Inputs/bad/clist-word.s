	clist	maybe
