# Flash at 0 with the vector table first, RAM for the globals.
+seg .text -b 0 -n text
+seg .bss -b 0x20000000 -n bss
cprog.o
