/* Stand-in for the target C library's <limits.h>, for the C the tool chain compiles
   (kyparse -m 0x3030 -rr): 4-byte int and long; plain char is signed unless kyparse -u is
   given (which sets bit 0x04 of __TVLN__). */
#ifndef LIMITS_H_STANDIN
#define LIMITS_H_STANDIN

#define CHAR_BIT 8
#define MB_LEN_MAX 1

#define SCHAR_MIN (-128)
#define SCHAR_MAX 127
#define UCHAR_MAX 255
#if __TVLN__ & 0x04
#define CHAR_MIN 0
#define CHAR_MAX 255
#else
#define CHAR_MIN (-128)
#define CHAR_MAX 127
#endif

#define SHRT_MIN (-32767 - 1)
#define SHRT_MAX 32767
#define USHRT_MAX 65535

#define INT_MIN (-2147483647 - 1)
#define INT_MAX 2147483647
#define UINT_MAX 4294967295U

#define LONG_MIN (-2147483647L - 1)
#define LONG_MAX 2147483647L
#define ULONG_MAX 4294967295UL

#endif
