# Code that ends in bank 0, and data chained after it whose alignment carries it into bank 1.
+seg .cksum -b 0x200 -ik -n cksum
+seg .text -b 0xFFF0 -ck -n code
+seg .data -a code -r 4 -ck
ckbank.o
