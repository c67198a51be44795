	rexit
