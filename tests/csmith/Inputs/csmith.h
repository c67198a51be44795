/* The one harness header of csmith programs for every build that is compared: host gcc, our
   chain on the emulated Cortex-M0 and arm-none-eabi-gcc. Freestanding: fixed-width types of
   at most 32 bits, csmith's safe arithmetic (integer part only), the CRC of the globals, and
   the checksum line written through put_text, which each build provides. */
#ifndef KY_CSMITH_H
#define KY_CSMITH_H

typedef signed char int8_t;
typedef short int16_t;
typedef int int32_t;
typedef unsigned char uint8_t;
typedef unsigned short uint16_t;
typedef unsigned int uint32_t;

#define INT8_MIN (-128)
#define INT8_MAX 127
#define UINT8_MAX 255
#define INT16_MIN (-32767 - 1)
#define INT16_MAX 32767
#define UINT16_MAX 65535
#define INT32_MIN (-2147483647 - 1)
#define INT32_MAX 2147483647
#define UINT32_MAX 4294967295U
#define INT_MIN INT32_MIN
#define INT_MAX INT32_MAX
#define UINT_MAX UINT32_MAX
#define SCHAR_MIN INT8_MIN
#define SCHAR_MAX INT8_MAX
#define UCHAR_MAX UINT8_MAX
#define SHRT_MIN INT16_MIN
#define SHRT_MAX INT16_MAX
#define USHRT_MAX UINT16_MAX
#define LONG_MIN INT32_MIN
#define LONG_MAX INT32_MAX
#define ULONG_MAX UINT32_MAX

#define NO_LONGLONG
#define STATIC static
#define UNDEFINED(v) (v)
#define LOG_INDEX
#define LOG_EXEC
#define FUNC_NAME(x) (safe_##x)
#define assert(x)
#define NULL ((void *)0)

#include "safe_math_int.h"

void put_text(const char *text);
/* Named by csmith's main for its index lines, which run only when hash values are printed. */
int printf(const char *format, ...);

static uint32_t crc32_tab[256];
static uint32_t crc32_context = 0xFFFFFFFFUL;

static void crc32_gentab(void)
{
  uint32_t crc;
  const uint32_t poly = 0xEDB88320UL;
  int i, j;
  for (i = 0; i < 256; i++) {
    crc = i;
    for (j = 8; j > 0; j--) {
      if (crc & 1)
        crc = (crc >> 1) ^ poly;
      else
        crc >>= 1;
    }
    crc32_tab[i] = crc;
  }
}

static void crc32_byte(uint8_t b)
{
  crc32_context = ((crc32_context >> 8) & 0x00FFFFFF) ^ crc32_tab[(crc32_context ^ b) & 0xFF];
}

static void transparent_crc(uint32_t val, char *vname, int flag)
{
  crc32_byte((val >> 0) & 0xff);
  crc32_byte((val >> 8) & 0xff);
  crc32_byte((val >> 16) & 0xff);
  crc32_byte((val >> 24) & 0xff);
  (void)vname;
  (void)flag;
}

static void transparent_crc_bytes(char *ptr, int nbytes, char *vname, int flag)
{
  int i;
  for (i = 0; i < nbytes; i++) crc32_byte(ptr[i]);
  (void)vname;
  (void)flag;
}

static void platform_main_begin(void) {}

static void platform_main_end(uint32_t crc, int flag)
{
  static char line[] = "checksum = 00000000\n";
  int i;
  for (i = 0; i < 8; i++) line[11 + i] = "0123456789ABCDEF"[(crc >> (28 - 4 * i)) & 15];
  put_text(line);
  (void)flag;
}

#endif
