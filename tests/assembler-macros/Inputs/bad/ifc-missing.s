	ifc	"a",b
	endif
