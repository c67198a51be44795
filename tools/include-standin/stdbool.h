/* Stand-in for the target C library's <stdbool.h>, for the C the tool chain compiles
   (kyparse -m 0x3030 -rr), which has no _Bool: bool is a one-byte unsigned integer, as gcc
   lays out _Bool. Unlike _Bool, storing a value other than 0 or 1 keeps that value (or its
   low byte): store comparisons (b = (n != 0)), not numbers. */
#ifndef STDBOOL_H_STANDIN
#define STDBOOL_H_STANDIN

#define bool unsigned char
#define true 1
#define false 0
#define __bool_true_false_are_defined 1

#endif
