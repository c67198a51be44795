+seg .text -b 0 -r 2 -n text
+seg .const -a text -r 2 -n const
+seg .data -b 0x20000000 -r 2 -n data
+seg .bss -a data -r 2 -n bss
startup.o
prog.o
put.o
runtime.o
softfloat.o
+def __sbss=start(bss)
+def __ebss=end(bss)
