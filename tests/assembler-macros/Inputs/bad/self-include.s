	include	"self-include.s"
