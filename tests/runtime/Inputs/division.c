/* Integer division and modulo of compiled C (the runtime's c_ldiv, c_lmod, c_ludv, c_lumd)
   over a table of operands: 0, 1, -1, INT_MIN, INT_MAX, powers of two, divisors larger than
   the dividend, quotients of every length, and pseudo-random pairs. Every result is printed
   for a comparison with host gcc. Division by zero is left out: C leaves it undefined. */
void put_text(const char *text);
#include "../../codegen/Inputs/put_hex.h"

static const unsigned int fixed[] = {
  0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 2u, 3u, 7u, 10u, 16u, 255u, 256u, 1000u,
  65535u, 65536u, 0x12345678u, 0x40000000u, 0xFFFFFFFEu, 0x80000001u, 100000007u
};

static unsigned int seed = 12345u;

static unsigned int next(void)
{
  seed = seed * 1103515245u + 12345u;
  return seed;
}

static unsigned int sum_u, sum_s;

static void divide(unsigned int a, unsigned int b)
{
  int sa = (int)a, sb = (int)b;
  if (b == 0u) return;
  sum_u = sum_u * 31u + a / b;
  sum_u = sum_u * 31u + a % b;
  /* INT_MIN / -1 overflows in C: the host traps, so it is left out */
  if (!(sa == (int)0x80000000u && sb == -1)) {
    sum_s = sum_s * 31u + (unsigned int)(sa / sb);
    sum_s = sum_s * 31u + (unsigned int)(sa % sb);
  }
}

int main(void)
{
  int i, j;
  unsigned int n = sizeof fixed / sizeof fixed[0];
  for (i = 0; i < (int)n; i++) {
    for (j = 0; j < (int)n; j++) {
      divide(fixed[i], fixed[j]);
      if (fixed[j] != 0u) {
        put_hex("u/", fixed[i] / fixed[j]);
        put_hex("u%", fixed[i] % fixed[j]);
      }
    }
  }
  put_hex("fixed unsigned", sum_u);
  put_hex("fixed signed", sum_s);
  /* quotients of every length: a random dividend over a divisor of a random width */
  for (i = 0; i < 3000; i++) {
    unsigned int a = next(), b = next() >> (next() >> 27);
    if ((i & 3) == 1) a >>= next() >> 27;
    divide(a, b);
  }
  put_hex("random unsigned", sum_u);
  put_hex("random signed", sum_s);
  return 0;
}
