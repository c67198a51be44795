/* Single-precision float operators (kyparse -f), which call runtime routines: operands in
   r0/r1, swapped or elsewhere, conversions both ways, comparisons, += to memory and x++. Built
   by the host's gcc as well: both must print the same lines; floats are printed as their bits. */
void put(unsigned x);

union FU { unsigned u; float f; };

void putf(float f) { union FU x; x.f = f; put(x.u); }

#define FOPS(T, n) T n##_add(T a, T b) { return a + b; } T n##_sub(T a, T b) { return a - b; } \
  T n##_mul(T a, T b) { return a * b; } T n##_div(T a, T b) { return a / b; } \
  T n##_rsub(T a, T b) { return b - a; } T n##_neg(T a) { return -a; } \
  int n##_lt(T a, T b) { return a < b; } int n##_eq(T a, T b) { return a == b; } \
  int n##_ge(T a, T b) { return a >= b; } int n##_toi(T a) { return (int)a; } \
  unsigned n##_tou(T a) { return (unsigned)a; } T n##_fromi(int i) { return (T)i; } \
  T n##_fromu(unsigned u) { return (T)u; } T n##_g; void n##_gadd(T b) { n##_g += b; } \
  T n##_post(void) { return n##_g++; } T n##_rpost(T x) { T y = x++; return y * x; } \
  int n##_k; T n##_unused(T a) { T v = a; n##_k = ((n##_k += 1), v / 2, v * 3 > 1, v - 3 == 1, n##_k); return v; }
/* fl_unused: a float register variable divided, multiplied and compared where the values are
   unused keeps its value (the unused quotient was written into the variable's register). */
FOPS(float, fl)

static const int fvals[] = {0, 1, -1, 3, -7, 100, 12345, -65536, 2147483647};
#define NF (sizeof fvals / sizeof fvals[0])

#define RUNF(T, n, P) \
  for (i = 0, j = 4; i < NF; ++i) { \
    T a = (T)fvals[i] / 4, b = (T)fvals[j] * 3; \
    j += 4; while (j >= NF) j -= NF; \
    P(n##_add(a, b)); P(n##_sub(a, b)); P(n##_mul(a, b)); if (b != 0) P(n##_div(a, b)); \
    P(n##_rsub(a, b)); P(n##_neg(a)); put((unsigned)n##_lt(a, b)); put((unsigned)n##_eq(a, a)); \
    put((unsigned)n##_ge(a, b)); put((unsigned)n##_toi(a)); if (a >= 0) put(n##_tou(a)); \
    P(n##_fromi(fvals[i])); P(n##_fromu((unsigned)fvals[i])); P(n##_rpost(a)); \
    n##_g = a; n##_gadd(b); P(n##_g); P(n##_post()); P(n##_g); P(n##_unused(a)); put((unsigned)n##_k); \
  }

int main(void) {
  unsigned i, j;
  RUNF(float, fl, putf)
  return 0;
}
