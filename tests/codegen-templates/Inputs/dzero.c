/* Doubles tested against 0 without a runtime call: -0.0 equals 0, both words count (a value
   whose high word is 0 is not 0 when its low word is not), and a NaN is unequal to 0; then
   doubles and floats meeting 0 in every form of zero_forms.h. Built by the host's gcc as well:
   both must print the same lines. Ordered tests leave NaN out (the runtime contract orders it
   above 0). */
void put(unsigned x);

#include "zero_forms.h"

union DU { unsigned w[2]; double d; };
union DU dv;
union FU { unsigned u; float f; };
union FU fv;
ZFORMS(double, dz, dv.d)
ZFORMS(float, fz, fv.f)

unsigned d_if(void) { if (dv.d) return 1; return 0; }
unsigned d_eq(void) { return dv.d == 0; }
unsigned d_ne(void) { return dv.d != 0; }
unsigned d_lt(void) { return dv.d < 0; }
unsigned d_le(void) { return dv.d <= 0; }
unsigned d_gt(void) { return dv.d > 0; }
unsigned d_ge(void) { return dv.d >= 0; }

/* {low word, high word}. The target keeps a double's high word first in memory, the host its
   low word. */
#if defined(__x86_64__) || defined(__i386__)
#define LO 0
#define HI 1
#else
#define LO 1
#define HI 0
#endif
static const unsigned dbits[][2] = {{0, 0}, {0, 0x80000000u}, {1, 0}, {1, 0x80000000u}, {0, 1},
                                    {0, 0x3FF00000u}, {0, 0xBFF00000u}, {0, 0x7FF00000u}, {0, 0xFFF00000u},
                                    {0, 0x7FF80000u}, {5, 0xFFF00000u}};
static const unsigned fbits[] = {0, 0x80000000u, 1, 0x80000001u, 0x3F800000u, 0xBF800000u, 0x7F800000u,
                                 0xFF800000u, 0x00800000u, 0x7FC00000u, 0xFFC00001u};

int main(void) {
  unsigned i;
  for (i = 0; i < sizeof dbits / sizeof dbits[0]; ++i) {
    dv.w[LO] = dbits[i][0];
    dv.w[HI] = dbits[i][1];
    fv.u = fbits[i];
    put(d_if()); put(d_eq()); put(d_ne());
    ZRUN(dz, dv.d); ZRUN(fz, fv.f);
    if (i < 9) { put(d_lt()); put(d_le()); put(d_gt()); put(d_ge()); ZRUN_ORDERED(dz); ZRUN_ORDERED(fz); }
  }
  ZRUN_INT(dz) ZRUN_INT(fz)
  return 0;
}
