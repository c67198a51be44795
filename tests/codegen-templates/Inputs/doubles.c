/* Doubles through every operator, in registers, on the frame, in memory and as constants, with
   the register pressure of loops and register variables; each result is printed as its two
   words, high word first, whatever order the machine keeps them in. Built by the host's gcc as
   well: both must print the same lines. */
void put(unsigned x);

union DU { double d; unsigned w[2]; };

void putd(double d) {
  union DU x, one;
  int h;
  one.d = 1.0;
  h = one.w[0] != 0x3ff00000u;
  x.d = d;
  put(x.w[h]);
  put(x.w[1 - h]);
}

double g, h, arr[6];
struct P { double x, y; int n; } gp;

double d_add(double a, double b) { return a + b; }
double d_sub(double a, double b) { return a - b; }
double d_mul(double a, double b) { return a * b; }
double d_div(double a, double b) { return a / b; }
double d_rsub(double a, double b) { return b - a; }
double d_neg(double a) { return -a; }
double d_half(double a) { return a * 0.5; }
double d_inc(double a) { return a + 1; }
int d_lt(double a, double b) { return a < b; }
int d_eq(double a, double b) { return a == b; }
int d_ge(double a, double b) { return a >= b; }
int d_gt_const(double a) { return a > 1.5; }
int d_toi(double a) { return (int)a; }
unsigned d_tou(double a) { return (unsigned)a; }
double d_fromi(int i) { return i; }
double d_fromu(unsigned u) { return u; }
float d_tof(double a) { return a; }
double d_fromf(float a) { return a; }
double d_cond(double a, int c) { return c ? a : 0.25; }
double d_truth(double a) { return a ? 1.0 : 2.0; }
int d_and(double a, double b) { return a && b; }

/* Both operands in memory, the destination in memory too. */
double m_mul(void) { return g * h; }
double m_twice(void) { return g * 2; }
void m_mul_assign(void) { g *= h; }
void m_add_assign(double b) { g += b; }
void m_rsub(void) { g = h - g; }
int m_eq(void) { return g == h; }
int m_ne_branch(void) { if (g != h) return 1; return 2; }
void m_neg(void) { g = -h; }

/* Elements, fields and frame slots. */
double e_prod(double *p, int i) { return p[i] * p[i + 1]; }
void e_add_assign(double *p, int i) { p[i] += p[i + 1]; }
double f_prod(struct P *p) { return p->x * p->y; }
struct P f_make(double a) { struct P p; p.x = a; p.y = a * 2; p.n = 3; return p; }
double s_frame(double a, double b) { double t[3]; t[0] = a; t[1] = b; t[2] = a * b; return t[0] + t[1] + t[2]; }

/* Several live doubles at once. */
double r_mix(double a, double b, double c, double d) { return (a - b) * (c + d); }
double r_quot(double a, double b) { return (a + b) / (a - b); }
double r_pow5(double a) { return a * a * a * a * a; }

/* Four register variables leave only the scratch registers to the double. */
double r_regs(double d) { register int q, r, s, t; q = r = s = t = 1; return d + q + r + s + t; }

/* A loop whose counters and pointer take the variable registers. */
static const int vals[] = {0, 1, -1, 3, -7, 100, 12345, -65536, 2147483647};
double loop_sum(void) {
  unsigned i, j;
  double s = 0;
  for (i = 0, j = 4; i < 9; ++i) {
    double a = (double)vals[i] / 4, b = (double)vals[j] * 3;
    s += a * b - a;
    j += 4;
    while (j >= 9) j -= 9;
  }
  return s;
}

/* Steps (++ and --) on a double or float whose old or new value is used, in every kind of place:
   the int step is converted by the runtime while the variable's address and its old value hold
   registers too. */
union FU { float f; unsigned w; };
void putf(float f) { union FU x; x.f = f; put(x.w); }
float gf, farr[6];
struct Q { int n; double d; float f; } q, *pq = &q;
double s_gpost(void) { return g++; }
double s_gpre(void) { return ++g; }
double s_gdec(void) { return g--; }
void s_gunused(void) { g++; --g; g++; }
double s_elem(int i) { return arr[i]++ + arr[i + 1]--; }
double s_ptr(double *p) { double x = (*p)++; return x + --*p; }
double s_field(void) { return pq->d++ * q.d; }
double s_local(double a) { double l = a; double r = l++; r += ++l; return r * l--; }
double s_both(double *p, double *r) { return (*p)++ - (*r)--; }
float s_fpost(void) { return gf++; }
float s_fpre(void) { return --gf; }
float s_felem(int i) { return farr[i]-- - ++farr[i + 1]; }
float s_fptr(float *p) { float x = (*p)--; return x * (*p)++; }
float s_ffield(void) { return pq->f++ + q.f; }
float s_flocal(float a) { float l = a; float r = l--; return r + ++l; }
double s_loop(double *p, int n) { double s = 0; while (n--) s += (*p++)++; return s; }
/* A float stepped inside the value stored to a short (found by gen_exprs.py: PANIC! VOID). */
short xsh;
int s_fstep_short(float b) { xsh += (gf-- != b); xsh = (gf++ < b); return xsh; }

/* Found by gen_exprs.py. A char converted to a double lands in r1:r2 (r0 holds the char) and
   must still reach r0:r1 for the subtraction, overlapping both argument pairs; a condition on
   one bit whose ?: failed once and was tried again kept its carry branch. */
int gi;
double x_char_sub(double p) { return (char)gi - p; }
double x_bit_cond(int p, double a) { return (g - h) + ((p & 256) ? a : (arr[4] -= 0.25)); }
/* Two ints converted to doubles for one addition: each conversion's result stays in r0:r1,
   where the call leaves it (each went to r1:r2, and the two could never be placed). */
short xs = 3;
signed char xc = -2;
double x_conv_sum(int p) { return (xs != xc) + (double)(xc + p); }
/* An element whose index is loaded from memory, converted to double: its address registers
   were both held until the conversion's call, which found no r0 for its argument (PANIC! VOID
   in an assignment, PANIC! ARG as an argument). */
unsigned xu[8] = {0xFFFFFFFFu, 2738687125u, 4294967253u, 518437292u, 256u, 1u, 0x80000000u, 65536u};
int xi;
double xd;
void x_elem_conv(void) { xd = g + (double)(int)xu[xi]; }
void x_elem_conv_arg(void) { putd(g + ((double)(int)xu[xi & 7] + 1.75)); }
/* An int result whose left operand waited on the stack while the right one was loaded, then
   converted to double for the addition: reloaded from the stack it kept the unsigned type it was
   fetched as and was converted with c_ultod (-8 became 4294967288). */
short xneg = -6;
int xmask = -4;
double x_pushed_and(void) { return (g += 0) - gf + (xneg & xmask); }
/* An int assigned or stepped under a cast to unsigned, converted to double: the cast of the same
   word goes, and the assignment's value still had the int's type (c_ltod made -8 -8.0; found by
   gen_exprs.py, seed 51446638). */
double x_uns_assign(void) { return (double)(unsigned)(xmask -= 1) + (double)(unsigned)(xi = xneg); }

void steps(double a, int i) {
  int k;
  g = a; gf = (float)a;
  for (k = 0; k < 6; ++k) { arr[k] = a * k; farr[k] = (float)(a - k); }
  q.d = a; q.f = (float)a;
  putd(s_gpost()); putd(g); putd(s_gpre()); putd(g); putd(s_gdec()); putd(g);
  s_gunused(); putd(g);
  putd(s_elem(i)); putd(arr[i]); putd(arr[i + 1]);
  putd(s_ptr(&arr[0])); putd(arr[0]);
  putd(s_field()); putd(q.d);
  putd(s_local(a));
  putd(s_both(&arr[2], &arr[3])); putd(arr[2]); putd(arr[3]);
  putd(s_both(&g, &g)); putd(g);
  putf(s_fpost()); putf(gf); putf(s_fpre()); putf(gf);
  putf(s_felem(i)); putf(farr[i]); putf(farr[i + 1]);
  putf(s_fptr(&farr[5])); putf(farr[5]);
  putf(s_ffield()); putf(q.f);
  putf(s_flocal((float)a));
  putd(s_loop(arr, 6)); putd(arr[5]);
  put((unsigned)s_fstep_short((float)a)); putf(gf);
}

/* A comma whose value is converted: the value comes as the comma's type and is converted once
   (found by gen_exprs.py: (unsigned)(int)(f(), x) of a float -3 was converted to unsigned, back
   to float as an unsigned and again to unsigned: 0xFFFFFFFF). */
int c_ident(int x) { return x; }
unsigned c_ftou(float x) { return (unsigned)(int)(c_ident(5), x); }
int c_ftoi(float x) { return (int)(c_ident(5), x); }
unsigned c_dtou(double x) { return (unsigned)(int)(c_ident(5), x); }
unsigned char c_dtouc(double x) { return (unsigned char)(c_ident(5), x); }
double c_itod(int k) { return (double)(unsigned)(c_ident(k), k - 7); }
float c_dtof(double x) { return (float)(c_ident(5), x * 3); }
signed char c_narrow(int k) { return (signed char)(c_ident(k), k + 0x17F); }
unsigned short c_ustep(int k) { int j = k; return (unsigned short)(j++, -j); }

/* A char cast inside a floating value that a char cast narrows again: the inner operand keeps
   its sign (found by gen_exprs.py: (signed char)(int)(f + (signed char)i) loaded i with uxtb). */
signed char n_fadd(float f, int i) { return (signed char)(int)(f + (signed char)i); }
unsigned char n_dmul(double d, int i) { return (unsigned char)(int)(d * (signed char)i); }
signed char n_fcond(float f, int i, int c) { return (signed char)(int)(c ? f : (float)(signed char)i); }
/* A char element indexed by a register local, converted to float or double: the index register
   is free again once the byte is loaded (found by gen_exprs.py: PANIC! VOID, and ARG inside a
   comparison or an argument). */
unsigned char e_uc[8] = {1, 200, 3, 255, 5, 6, 7, 8};
signed char e_sc[8] = {0, -1, 7, 0, -128, 12, -2, 127};
float e_f; double e_d;
unsigned e_conv(void) {
  int k;
  unsigned s = 0;
  for (k = 0; k < 8; ++k) {
    e_f = e_uc[k]; e_d = e_sc[k];
    s = s * 31 + (unsigned)(int)(e_f * 3 + e_d) + (e_f > e_sc[k]) + (1.5f > e_sc[k]) * 2 + (e_d == e_uc[k]) * 4;
  }
  return s;
}
/* A signed char result in r0 keeps its sign: only a store may take just the low byte. */
signed char n_int(int i) { return (signed char)i; }
short n_short(int i) { return (short)(signed char)i; }

int main(void) {
  unsigned i, j;
  for (i = 0; i < 9; ++i) {
    const double x = (double)vals[i] / 4;
    put((unsigned)n_fadd(-2.5f, vals[i] - 9)); put((unsigned)n_dmul(0.5, vals[i] - 9));
    put((unsigned)n_fcond(7.0f, vals[i] - 9, (int)i & 1)); put((unsigned)n_int(vals[i] - 9)); put((unsigned)n_short(vals[i] - 9));
    if (x > -2147483648.0 && x < 2147483648.0) {
      put(c_ftou((float)x)); put((unsigned)c_ftoi((float)x)); put(c_dtou(x));
      if (x > -1.0 && x < 256.0) put(c_dtouc(x));
    }
    putd(c_itod(vals[i])); putf(c_dtof(x)); put((unsigned)c_narrow(vals[i])); put(c_ustep(vals[i]));
  }
  for (i = 0, j = 4; i < 9; ++i) {
    double a = (double)vals[i] / 4, b = (double)vals[j] * 3;
    j += 4;
    while (j >= 9) j -= 9;
    putd(d_add(a, b)); putd(d_sub(a, b)); putd(d_mul(a, b));
    if (b != 0) putd(d_div(a, b));
    putd(d_rsub(a, b)); putd(d_neg(a)); putd(d_half(a)); putd(d_inc(a));
    put((unsigned)d_lt(a, b)); put((unsigned)d_eq(a, a)); put((unsigned)d_ge(a, b));
    put((unsigned)d_gt_const(a)); put((unsigned)d_toi(a));
    if (a >= 0) put(d_tou(a));
    putd(d_fromi(vals[i])); putd(d_fromu((unsigned)vals[i]));
    putd(d_fromf(d_tof(a))); putd(d_cond(a, (int)i & 1)); putd(d_truth(a));
    put((unsigned)d_and(a, b));
    g = a; h = b;
    putd(m_mul()); putd(m_twice()); m_mul_assign(); putd(g);
    m_add_assign(b); putd(g); m_rsub(); putd(g);
    put((unsigned)m_eq()); put((unsigned)m_ne_branch()); m_neg(); putd(g);
    arr[i % 5] = a; arr[i % 5 + 1] = b;
    putd(e_prod(arr, (int)(i % 5))); e_add_assign(arr, (int)(i % 5)); putd(arr[i % 5]);
    gp.x = a; gp.y = b;
    putd(f_prod(&gp));
    gp = f_make(a); putd(gp.x); putd(gp.y); put((unsigned)gp.n);
    putd(s_frame(a, b)); putd(r_mix(a, b, b, a));
    gi = (int)vals[j]; putd(x_char_sub(a)); putd(x_conv_sum((int)vals[i]));
    g = a; xi = (int)i & 7; x_elem_conv(); putd(xd); xi = (int)i + 3; x_elem_conv_arg();
    gf = (float)b; xmask = vals[j]; putd(x_pushed_and()); putd(x_uns_assign());
    putd(x_bit_cond((int)vals[i], a)); putd(x_bit_cond(256, b)); putd(arr[4]);
    if (a != b) putd(r_quot(a, b));
    putd(r_pow5(a)); putd(r_regs(a));
  }
  putd(loop_sum());
  put(e_conv());
  for (i = 0; i < 5; ++i) {
    static const double starts[] = {0.5, -1.0, 1e20, -0.0, 2.5e-3};
    steps(starts[i], (int)i);
  }
  return 0;
}
