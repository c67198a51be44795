/* Builtins declared in the "builtin" space: fabs of a float is coded inline (bit 31 cleared),
   fabs of a double and strlen are ordinary calls whose names the unit must declare. The host's
   gcc build defines the same functions itself: both must print the same lines. */
void put(unsigned x);

#ifdef __GNUC__
#define BUILTIN
#define fabs fabs_f
static float fabs_f(float x) { union { float f; unsigned u; } v; v.f = x; v.u &= 0x7FFFFFFFu; return v.f; }
#else
#define BUILTIN @builtin
#endif
float BUILTIN fabs(float);

union FU { unsigned u; float f; };

float f_abs(float x) { return fabs(x); }
float f_abs_sum(float a, float b) { return fabs(a - b) + fabs(b); }

static const unsigned fbits[] = {0, 0x80000000u, 1, 0x80000001u, 0x3F800000u, 0xBF800000u, 0x7F800000u,
                                 0xFF800000u, 0xC0490FDBu, 0x7FC00000u, 0xFFC00001u};
int main(void) {
  unsigned i;
  for (i = 0; i < sizeof fbits / sizeof fbits[0]; ++i) {
    union FU x, y;
    x.u = fbits[i];
    y.f = f_abs(x.f);
    put(y.u);
    if (i < 9) {
      y.f = f_abs_sum(x.f, 1.5f);
      put(y.u);
    }
  }
  return 0;
}
