/* Rewrites that hold for integers but not in floating point, and the few integer ones that
   held only for some operands: each function is one expression the parser simplifies, called
   with the operands where a wrong rewrite shows (a zero of the other sign, a NaN, a rounding
   step, an unsigned negation). Doubles print as two words, high word first, whatever order
   the machine keeps them in; the host's gcc build prints the same lines. */
void put(unsigned x);

union DU { double d; unsigned w[2]; };
union FU { float f; unsigned w; };

void putd(double d) {
  union DU x, one;
  int h;
  one.d = 1.0;
  h = one.w[0] != 0x3ff00000u;
  x.d = d;
  put(x.w[h]);
  put(x.w[1 - h]);
}
void putf(float f) { union FU x; x.f = f; put(x.w); }

/* the sign of a zero result */
double neg_diff(double a, double b) { return -(a - b); }
float neg_diff_f(float a, float b) { return -(a - b); }
double neg_sum(double a, double b) { return (-a) + (-b); }
double neg_negdiff(double a, double b) { return (-a) - (-b); }
double zero_minus(double y) { return 0 - y; }
double zero_div(double y) { return 0 / y; }
/* signs that cancel */
double neg_mul(double a, double b) { return (-a) * (-b); }
double neg_div(double a, double b) { return (-a) / (-b); }
/* an unsigned negation is 2^32 - u, also when it meets a double or an unsigned division */
double neg_mul_u(double a, unsigned u) { return (-a) * (-u); }
double neg_sum_u(double a, unsigned u) { return (-a) + (-u); }
unsigned neg_div_u(unsigned a, unsigned b) { return (-a) / (-b); }
unsigned neg_div_iu(int a, unsigned b) { return (-a) / (-b); }
/* a common factor rounds differently */
double factor(double a, double b, double c) { return a * b + a * c; }
/* NaN and infinity: x - x, x / x, x == x and x != x */
double self_sub(double x) { return x - x; }
double self_div(double x) { return x / x; }
int self_ne(double x) { return x != x; }
int self_eq(double x) { return x == x; }
int self_le(double x) { return x <= x; }
/* a cast that changes the value is not looked through */
int narrow_minus(int x) { return (char)x - x; }
int narrow_xor(int x) { return (unsigned char)x ^ x; }
int narrow_or(int x) { return (signed char)x | x; }
int sign_widen_minus(signed char c) { return (unsigned short)c - c; }
/* a compound assignment computes in floating point and converts its result */
int add_half(int i) { i += 0.5; return i; }
int sub_half(int i) { i -= 0.5; return i; }
int div_real(int i) { i /= 2.5; return i; }
int mul_real(int i) { i *= 1.5; return i; }
unsigned char uc_mul_real(unsigned char c) { c *= 0.5; return c; }
/* constants take their own type's rounding before an operation or a comparison */
float float_plus_int(void) { float f = 1.0f; return f + 16777217; }
float float_const_plus(void) { return 1.0f + 16777217; }
double float_then_double(void) { return (float)16777217 + 1.0; }
double cast_chain(void) { return (double)(float)0.1; }
double widened_known(void) { float f = 0.1f; return f; }
int unsigned_below_real(void) { return 4294967295u < 1.0; }
int int_equal_float(void) { return 16777217 == 16777216.0f; }
/* a ?: with two equal constant arms compared with a constant */
int same_arms_ne(unsigned short v) { return (v == 0 ? 0 : 0 / v) != 0; }
int same_arms_if(unsigned short v) { if (v == 0 ? 0 : 0 / v) return 1; return 2; }
int same_arms_eq(int c) { return (c ? 3 : 3) == 3; }

volatile double vzero = 0.0, vone = 1.0, vbig = 1e308;

int main(void) {
  double inf = vbig * 10.0, nan = inf - inf;
  putd(neg_diff(1.5, 1.5));
  putf(neg_diff_f(2.5f, 2.5f));
  putd(neg_sum(1.0, -1.0));
  putd(neg_sum(vzero, -vzero));
  putd(neg_negdiff(2.0, 2.0));
  putd(zero_minus(vzero));
  putd(zero_div(-vone));
  put(self_ne(zero_div(vzero)));
  putd(neg_mul(3.0, 0.5));
  putd(neg_div(3.0, -0.5));
  putd(neg_mul(vzero, 1.0));
  putd(neg_mul_u(1.0, 1u));
  putd(neg_sum_u(1.0, 1u));
  put(neg_div_u(1u, 2u));
  put(neg_div_iu(1, 2u));
  putd(factor(1e16, 1.0, 1.0 / 3));
  putd(self_sub(vone));
  put(self_ne(self_sub(inf)));
  put(self_ne(self_div(vzero)));
  put(self_ne(nan));
  put(self_eq(nan));
  put(self_le(nan));
  put(self_ne(vone));
  put(self_eq(vone));
  put(narrow_minus(300));
  put(narrow_xor(0x1234));
  put(narrow_or(0x17F));
  put(sign_widen_minus(-1));
  put(add_half(-1));
  put(sub_half(1));
  put(div_real(10));
  put(mul_real(3));
  put(uc_mul_real(255));
  putf(float_plus_int());
  putf(float_const_plus());
  putd(float_then_double());
  putd(cast_chain());
  putd(widened_known());
  put(unsigned_below_real());
  put(int_equal_float());
  put(same_arms_ne(510));
  put(same_arms_if(510));
  put(same_arms_if(0));
  put(same_arms_eq(0));
  return 0;
}
