	.dopt	"x"
