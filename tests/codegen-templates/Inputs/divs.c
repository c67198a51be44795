/* Division and remainder of every integer type, which call runtime routines: operands in r0/r1,
   swapped or elsewhere, constant divisors, /= and %= to memory. Built by the host's gcc as well:
   both must print the same lines. */
void put(unsigned x);

#define DIV(T, n) T n##_div(T a, T b) { return a / b; } T n##_mod(T a, T b) { return a % b; } \
  T n##_rdiv(T a, T b) { return b / a; } T n##_rmod(T a, T b) { return b % a; } \
  T n##_div7(T a) { return a / 7; } T n##_mod10(T a) { return a % 10; } \
  T n##_g; void n##_gdiv(T b) { n##_g /= b; } void n##_gmod(T b) { n##_g %= b; }
DIV(signed char, sc) DIV(unsigned char, uc) DIV(short, ss) DIV(unsigned short, us) DIV(int, si)
DIV(unsigned, ui)

/* /= and %= of each integer type by each other one, and by negative constants, used as values:
   C divides as the promoted types, so an unsigned char or short divided by a signed char, short
   or int is divided signed (c /= -3 made 0, c %= -3 kept c), and a signed char divisor keeps its
   sign (sc /= sc divided by 253). */
#define MIX(T, n, D, d) T n##_by_##d(D b) { return n##_g /= b; } T n##_rem_##d(D b) { return n##_g %= b; }
#define MIXALL(T, n) MIX(T, n, signed char, sc) MIX(T, n, unsigned char, uc) MIX(T, n, short, ss) \
  MIX(T, n, unsigned short, us) MIX(T, n, int, si) MIX(T, n, unsigned, ui) \
  T n##_by_m3(void) { return n##_g /= -3; } T n##_rem_m7(void) { return n##_g %= -7; }
MIXALL(signed char, sc) MIXALL(unsigned char, uc) MIXALL(short, ss) MIXALL(unsigned short, us)
MIXALL(int, si) MIXALL(unsigned, ui)

/* A value shared by a condition and a division or a call of a float or double routine (a common
   subexpression) waits in a register that the routine's call leaves alone (found by gen_exprs.py:
   PANIC! VOID, as q + 4 sat in r1). */
int sh_div(int q, int p) { return (q + 4 == p) + (q + 4) / p; }
int sh_rmod(int q, int p) { return (q + 4 < p) + p % (q + 4); }
int sh_ptr(int *q, int *p) { return (q + 1 == p) + (int)(q - (q + 1)); }
int sh_float(int q, float f) { return (q + 4 >= 9) + (int)((float)(q + 4) * f); }
int sh_double(int q, double d) { return (q + 4 != 9) + (int)((q + 4) / d); }
/* A statement with a double shares nothing: the double routines take r0-r3, and a large
   constant used twice beside a double comparison was kept in none (PANIC! VOID). */
int sh_dconst(int q, double d) { return ((d < 2.5) | (q + 65536)) + 65536; }
int sh_dmod(int q, double d) { return ((d < 2.5) | (q % 65536)) % 65536; }

static const unsigned ivals[] = {1, 2, 3, 7, 10, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                 0x12345678, 0x7FFFFFFF, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFF9u, 300};
#define NI (sizeof ivals / sizeof ivals[0])

#define RUNDIV(T, n) \
  for (i = 0, j = 5; i < NI; ++i) { \
    T a = (T)ivals[i], b = (T)ivals[j]; \
    j += 5; while (j >= NI) j -= NI; \
    if (b == 0 || a == 0) continue; \
    put((unsigned)n##_div(a, b)); put((unsigned)n##_mod(a, b)); put((unsigned)n##_rdiv(a, b)); \
    put((unsigned)n##_rmod(a, b)); put((unsigned)n##_div7(a)); put((unsigned)n##_mod10(a)); \
    n##_g = a; n##_gdiv(b); put((unsigned)n##_g); n##_g = a; n##_gmod(b); put((unsigned)n##_g); \
  }

static const int mvals[] = {100, -33, 250, 0xFFDF, -300, 7};
#define NM (sizeof mvals / sizeof mvals[0])
#define RUNMIX1(T, n, D, d) \
  for (j = 0; j < NM; ++j) { \
    if ((D)mvals[j] == 0) continue; \
    n##_g = (T)mvals[i]; put((unsigned)n##_by_##d((D)mvals[j])); put((unsigned)n##_g); \
    n##_g = (T)mvals[i]; put((unsigned)n##_rem_##d((D)mvals[j])); put((unsigned)n##_g); \
  }
#define RUNMIX(T, n) \
  for (i = 0; i < NM; ++i) { \
    RUNMIX1(T, n, signed char, sc) RUNMIX1(T, n, unsigned char, uc) RUNMIX1(T, n, short, ss) \
    RUNMIX1(T, n, unsigned short, us) RUNMIX1(T, n, int, si) RUNMIX1(T, n, unsigned, ui) \
    n##_g = (T)mvals[i]; put((unsigned)n##_by_m3()); put((unsigned)n##_g); \
    n##_g = (T)mvals[i]; put((unsigned)n##_rem_m7()); put((unsigned)n##_g); \
  }

int main(void) {
  unsigned i, j;
  RUNDIV(signed char, sc) RUNDIV(unsigned char, uc) RUNDIV(short, ss) RUNDIV(unsigned short, us)
  RUNDIV(int, si) RUNDIV(unsigned, ui)
  RUNMIX(signed char, sc) RUNMIX(unsigned char, uc) RUNMIX(short, ss) RUNMIX(unsigned short, us)
  RUNMIX(int, si) RUNMIX(unsigned, ui)
  for (i = 0; i < NI; ++i) {
    int q = (int)ivals[i], p = (int)ivals[(i + 5) % NI], w[2];
    if (p == 0 || q + 4 == 0) continue;
    put((unsigned)sh_div(q, p)); put((unsigned)sh_rmod(q, p)); put((unsigned)sh_ptr(w, w + 1));
    put((unsigned)sh_ptr(w, w)); put((unsigned)sh_float(q & 0xFFF, 2.5f));
    put((unsigned)sh_double(q & 0xFFF, -0.5));
    put((unsigned)sh_dconst(q, 2.0)); put((unsigned)sh_dmod(q, 3.0)); put((unsigned)sh_dmod(-q, 2.0));
  }
  return 0;
}
