/* Stand-in for the target C library's <stddef.h>, for the C the tool chain compiles
   (kyparse -m 0x3030 -rr): 4-byte int, long and pointers. */
#ifndef STDDEF_H_STANDIN
#define STDDEF_H_STANDIN

typedef unsigned int size_t;
typedef int ptrdiff_t;
typedef int wchar_t;

#define NULL ((void *)0)
#define offsetof(type, member) ((size_t)&((type *)0)->member)

#endif
