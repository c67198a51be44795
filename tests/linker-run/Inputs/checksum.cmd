# The program of run.cmd with its ROM checksummed (-ck) and the table in its own segment.
+seg .text -b 0 -r 2 -n text -ck
+seg .cksum -a text -ik -n cksum
+seg .data -b 0x20000000 -r 2 -n data
+seg .bss -a data -r 2 -n bss
startup.o
main.o
data.o
lib.a
ckref.o
+def __sbss=start(bss)
+def __ebss=end(bss)
