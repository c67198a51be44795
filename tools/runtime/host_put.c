/* The host side of put(): the same lines the emulated program prints. */
#include <stdio.h>
void put(unsigned x) { printf("%08x\n", x); }
