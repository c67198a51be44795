# Only the start-up code is a root (-k): what it does not reach is left out.
+seg .text -b 0 -r 2 -k -n boot
startup.o
+seg .text -a boot -r 2 -n code
+seg .data -b 0x20000000 -r 2 -n data
+seg .bss -a data -r 2 -n bss
rm_main.o
rm_two.o
rm_dead.o
+def __sbss=start(bss)
+def __ebss=end(bss)
