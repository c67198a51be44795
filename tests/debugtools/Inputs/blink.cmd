# Flash at 0 with the vector table first, RAM at 0x20000000.
+seg .text -b 0 -n text
+seg .data -b 0x20000000 -n data
+seg .bss -a data -n bss
blink.o
