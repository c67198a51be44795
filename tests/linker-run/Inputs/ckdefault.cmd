# Checksummed code that ends at 0xFFFA, and data placed after it by default (and so checksummed
# with it), aligned to 0x10000: a range of its own, in bank 1 when banks are 64 KB.
+seg .cksum -b 0x200 -ik -n cksum
+seg .text -b 0xFFF0 -ck -n code
+seg .data -r 4
ckbank.o
