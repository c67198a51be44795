	mexit
