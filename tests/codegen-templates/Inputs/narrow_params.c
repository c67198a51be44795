/* A char or short parameter that the parser leaves in memory (the function calls, so one use
   does not earn it a register) but that the body reads before its first call, from the argument
   register that still holds it: callers pass small integer arguments as they have them, so the
   register must be cut to the parameter's type. Each function reads one narrow parameter in
   each argument position, with arguments far outside its type. */
void put(unsigned x);

typedef signed char SC;
typedef unsigned char UC;
typedef unsigned short US;

#define FOUR(T, N) \
  unsigned first_##N(T a, int b, int c, int d) { unsigned r = a * 33u + (unsigned)(b + c + d); put(r); return r; } \
  unsigned second_##N(int a, T b, int c, int d) { unsigned r = b * 33u + (unsigned)(a + c + d); put(r); return r; } \
  unsigned third_##N(int a, int b, T c, int d) { unsigned r = c * 33u + (unsigned)(a + b + d); put(r); return r; } \
  unsigned fourth_##N(int a, int b, int c, T d) { unsigned r = d * 33u + (unsigned)(a + b + c); put(r); return r; } \
  unsigned compared_##N(T a, T b) { unsigned r = (a < b) + 2u * (a == (T)-1) + 4u * (b > 0); put(r); return r; } \
  unsigned divided_##N(T a, int k) { unsigned r = a / 3 + a % 5; put(r); return r + k; } \
  void run_##N(int w) \
  { \
    put(first_##N(w, 1, 2, 3)); put(second_##N(1, w, 2, 3)); \
    put(third_##N(1, 2, w, 3)); put(fourth_##N(1, 2, 3, w)); \
    put(compared_##N(w, w >> 3)); put(divided_##N(w, 7)); \
  }

FOUR(char, c)
FOUR(SC, sc)
FOUR(UC, uc)
FOUR(short, s)
FOUR(US, us)

/* The case found: the narrow parameter comes first, a double takes two registers after it. */
unsigned with_double(char a1, SC a2, double a4) { unsigned h = (unsigned)a1 * 33u + a2; return h + (unsigned)(int)a4; }

int g_wide = 0x12345678;
unsigned short g_half = 0xABCD;

int main(void)
{
  static const int wide[] = {0x12345678, -1, -200, 0x1FF80, 0x7FFF8001, 255, 0x8000};
  int i;
  for (i = 0; i < (int)(sizeof wide / sizeof wide[0]); i++) {
    run_c(wide[i]); run_sc(wide[i]); run_uc(wide[i]); run_s(wide[i]); run_us(wide[i]);
  }
  put(with_double(g_wide, g_half, 2.0));
  return 0;
}
