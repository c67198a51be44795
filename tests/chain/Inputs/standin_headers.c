/* Uses every stand-in header of the target C library and prints what the program sees of it,
   one value a line in hexadecimal: built by the chain with the stand-ins and by
   arm-none-eabi-gcc with its own headers, both runs must print the same lines. Integer only:
   the chain's build links the runtime without the IEEE routines. */
#include <limits.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

void put_text(const char *text);

static void put_value(uint32_t v)
{
  char text[10];
  int i;
  for (i = 0; i < 8; i++) text[i] = "0123456789abcdef"[(v >> (28 - 4 * i)) & 15];
  text[8] = '\n';
  text[9] = 0;
  put_text(text);
}

struct record {
  char tag;
  int32_t count;
  uint16_t flags;
  int8_t bytes[3];
};

/* The sum of n arguments of mixed kinds: the k-th is a long when k is odd, else an int
   (the char and short arguments of the call arrive as int). */
static long mixed_sum(int n, ...)
{
  va_list ap;
  long sum = 0;
  int k;
  va_start(ap, n);
  for (k = 0; k < n; k++) sum = sum * 3 + ((k & 1) ? va_arg(ap, long) : va_arg(ap, int));
  va_end(ap);
  return sum;
}

/* A pointer and an unsigned value after the last named parameter, the second read through a
   copy of the list taken after the first. */
static uint32_t copied(const char *first, ...)
{
  va_list ap, again;
  const char *p;
  uint32_t u;
  va_start(ap, first);
  p = va_arg(ap, const char *);
  va_copy(again, ap);
  u = va_arg(again, uint32_t);
  va_end(again);
  va_end(ap);
  return (uint32_t)(p - first) * 0x10000u + (u & 0xFFFF);
}

int main(void)
{
  static const char text[] = "abcdef";
  int32_t wide = INT32_MIN;
  uint8_t narrow = UINT8_MAX;
  int16_t half = INT16_MIN;
  bool yes = true, no = false;
  char c = 'x';
  short s = -300;
  put_value((uint32_t)INT_MAX);
  put_value((uint32_t)INT_MIN);
  put_value(UINT_MAX);
  put_value((uint32_t)LONG_MIN);
  put_value((uint32_t)SHRT_MIN);
  put_value(USHRT_MAX);
  put_value((uint32_t)SCHAR_MIN);
  put_value(UCHAR_MAX);
  put_value(CHAR_BIT);
  put_value(sizeof(int8_t) + 0x10 * sizeof(int16_t) + 0x100 * sizeof(int32_t) + 0x1000 * sizeof(uint32_t));
  put_value(sizeof(intptr_t) + 0x10 * sizeof(size_t) + 0x100 * sizeof(ptrdiff_t) + 0x1000 * sizeof(bool));
  put_value((uint32_t)wide);
  put_value((uint32_t)(wide - 1));
  put_value(narrow + 1u);
  put_value((uint32_t)(int32_t)half);
  put_value(UINT32_MAX);
  put_value((uint32_t)INT16_MAX + UINT16_MAX);
  put_value(SIZE_MAX);
  put_value(offsetof(struct record, count) + 0x100 * offsetof(struct record, flags) +
            0x10000 * offsetof(struct record, bytes) + 0x1000000 * sizeof(struct record));
  put_value(NULL == (void *)0);
  put_value(yes + 2 * no + 4 * (true == 1) + 8 * (false == 0));
  put_value((uint32_t)mixed_sum(5, c, -70000L, s, 123456789L, 7));
  put_value((uint32_t)mixed_sum(0));
  put_value(copied(text, text + 3, 0xBEEFu));
  return 0;
}
