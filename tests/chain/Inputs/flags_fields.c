/* Two code generator cases the tests did not show. After muls, a logical operation or a shift,
   V is stale (and C after some), so only an eq or ne test may read their flags: every signed
   test compares with 0 first. Field extractions whose position and width reach bit 31 or
   beyond shift right only (there is nothing left of the field to mask), with masks of 0 and
   of all ones folded first. Operands chosen so that an overflow before the operation sets V. */
void put(unsigned x);

int mul_neg(int a, int b) { if (a * b < 0) return 1; return 2; }
int and_ge(int a, int b) { if ((a & b) >= 0) return 3; return 4; }
int shl_gt(int a) { if ((a << 3) > 0) return 5; return 6; }
int xor_le(int a, int b) { if ((a ^ b) <= 0) return 7; return 8; }
int mul_zero(int a, int b) { if (a * b == 0) return 9; return 10; }
int after_overflow(int a, int b, int c) { int s = a + b; if (s * c < 0) return s; return -s; }

unsigned top4(unsigned x) { return (x >> 28) & 0xFF; }
unsigned top8(unsigned x) { return (x >> 24) & 0xFFF; }
unsigned top1(unsigned x) { return (x >> 31) & 1; }
int signed_top(int x) { return (x >> 30) & 7; }
unsigned mask_none(unsigned x) { return (x >> 5) & 0; }
unsigned mask_all(unsigned x) { return (x >> 5) & 0xFFFFFFFFu; }
unsigned mid(unsigned x) { return (x >> 20) & 0x3FF; }

static const int values[] = {0, 1, -1, 7, -7, 0x40000000, -0x40000000, 0x7FFFFFFF, (int)0x80000000u, 12345678};

int main(void)
{
  int i, j;
  for (i = 0; i < 10; i++) {
    for (j = 0; j < 10; j++) {
      int a = values[i], b = values[j];
      put(mul_neg(a, b));
      put(and_ge(a, b));
      put(xor_le(a, b));
      put(mul_zero(a, b));
      put(after_overflow(a, 0x7FFFFFFF, b));
    }
    put(shl_gt(values[i]));
    put(top4(values[i]));
    put(top8(values[i]));
    put(top1(values[i]));
    put(signed_top(values[i]));
    put(mask_none(values[i]));
    put(mask_all(values[i]));
    put(mid(values[i]));
  }
  return 0;
}
