	title	12
