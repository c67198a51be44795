/* Single-precision floats (kyparse -f) tested against 0 without a runtime call: -0.0 equals 0
   and a NaN is unequal to 0, also in every form of zero_forms.h. Built by the host's gcc as
   well: both must print the same lines. Ordered tests leave NaN out (the runtime contract orders
   it above 0). */
void put(unsigned x);

#include "zero_forms.h"

union FU { unsigned u; float f; };
union FU fv;
ZFORMS(float, fz, fv.f)

unsigned f_if(void) { if (fv.f) return 1; return 0; }
unsigned f_eq(void) { return fv.f == 0; }
unsigned f_ne(void) { return fv.f != 0; }
unsigned f_lt(void) { return fv.f < 0; }
unsigned f_le(void) { return fv.f <= 0; }
unsigned f_gt(void) { return fv.f > 0; }
unsigned f_ge(void) { return fv.f >= 0; }

static const unsigned fbits[] = {0, 0x80000000u, 1, 0x80000001u, 0x3F800000u, 0xBF800000u, 0x7F800000u,
                                 0xFF800000u, 0x00800000u, 0x7FC00000u, 0xFFC00001u};
int main(void) {
  unsigned i;
  for (i = 0; i < sizeof fbits / sizeof fbits[0]; ++i) {
    fv.u = fbits[i];
    put(f_if()); put(f_eq()); put(f_ne());
    ZRUN(fz, fv.f);
    if (i < 9) { put(f_lt()); put(f_le()); put(f_gt()); put(f_ge()); ZRUN_ORDERED(fz); }
  }
  ZRUN_INT(fz)
  return 0;
}
