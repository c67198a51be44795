# Flash at 0 (the start-up module first: its vector table must be at 0), RAM at 0x20000000.
+seg .text -b 0 -r 2 -n text
+seg .const -a text -r 2 -n const
+seg .data -b 0x20000000 -r 2 -n data
+seg .bss -a data -r 2 -n bss
startup.o
main.o
count.o
runtime.o
+def __sbss=start(bss)
+def __ebss=end(bss)
