/* Stand-in for the target C library's <stdarg.h>, for the C the tool chain compiles
   (kyparse -m 0x3030 -rr). A call of a function declared with `...` passes every argument on
   the stack, each on a word boundary and rounded up to whole words, in order from the lowest
   address; the callee finds them there after its last named parameter. Arguments arrive
   promoted: ask va_arg for int, not char or short, and for double, not float. */
#ifndef STDARG_H_STANDIN
#define STDARG_H_STANDIN

typedef char *va_list;

#define STDARG_WORDS_(type) ((sizeof(type) + 3) & ~3u)
#define va_start(ap, last) ((void)((ap) = (char *)&(last) + STDARG_WORDS_(last)))
#define va_arg(ap, type) (*(type *)(((ap) += STDARG_WORDS_(type)) - STDARG_WORDS_(type)))
#define va_copy(dest, src) ((void)((dest) = (src)))
#define va_end(ap) ((void)0)

#endif
