/* Operators x types x operand forms, each result printed with put(). The same source is built by
   the host's gcc: both must print the same lines. Operands come in as parameters and globals, so
   no value is known while compiling. */
void put(unsigned x);

typedef signed char sc;
typedef unsigned char uc;
typedef short ss;
typedef unsigned short us;
typedef int si;
typedef unsigned ui;

/* Register operands, register results. */
#define BIN(T, name, op) T T##_##name(T a, T b) { return a op b; }
#define BINS(T) BIN(T, add, +) BIN(T, sub, -) BIN(T, mul, *) BIN(T, and, &) BIN(T, or, |) BIN(T, xor, ^)
#define UN(T) T T##_neg(T a) { return -a; } T T##_not(T a) { return ~a; }
#define SH(T) T T##_shl(T a, int n) { return a << n; } T T##_shr(T a, int n) { return a >> n; }
/* Constant right operands at the edges of the immediate forms. */
#define KF(T, k) T T##_add##k(T a) { return a + k; } T T##_sub##k(T a) { return a - k; } \
  T T##_and##k(T a) { return a & k; } T T##_or##k(T a) { return a | k; } T T##_xor##k(T a) { return a ^ k; }
#define KS(T) KF(T, 7) KF(T, 255) KF(T, 256) KF(T, 510) KF(T, 511) KF(T, 65536) KF(T, 65535)
/* Memory operands: compound assignment to a global, and a global read. */
#define MEM(T) T T##_g; T T##_h; \
  void T##_gadd(T b) { T##_g += b; } void T##_gsub(T b) { T##_g -= b; } void T##_gand(T b) { T##_g &= b; } \
  void T##_gor(T b) { T##_g |= b; } void T##_gxor(T b) { T##_g ^= b; } void T##_gshl(int b) { T##_g <<= b; } \
  void T##_gadd5(void) { T##_g += 5; } void T##_gset(T b) { T##_g = b; } T T##_gpost(void) { return T##_g++; } \
  T T##_gdec(void) { return T##_g--; } void T##_gcopy(void) { T##_h = T##_g; } T T##_get(void) { return T##_g; } \
  T T##_gmix(T b) { return T##_g + T##_h * b; }
/* A compound assignment whose value is cast to another integer type (found by gen_exprs.py):
   the parser folds the cast into the assignment, whose value is then the object's new value
   converted, not the object read back as the cast's type. */
#define NARROW(T) ss T##_ss_mul(T b) { return (ss)(T##_g *= b); } uc T##_uc_sub(T b) { return (uc)(T##_h -= b); } \
  int T##_ss_neg(T b) { return (ss)(T##_g = b) < 0; }
/* The same through a pointer and in a frame structure, as a value and as a switch selector: the
   converted value is in a register, not in the object (found by gen_exprs.py: the value was read
   "through" its register, ldr r4,r1). */
#define NARROWP(T) T T##_cell[2]; T *T##_pp = &T##_cell[1]; \
  ui T##_p_set(T b) { ui r = (ui)(*T##_pp = b); return r + (uc)(*T##_pp = b + 300); } \
  ui T##_p_add(T b) { ui r = (ui)(*T##_pp += b); return r * 3 + (us)(*T##_pp ^= b); } \
  struct T##_F { T pad; T m; }; \
  int T##_f_switch(T b) { struct T##_F ls; ls.m = b; \
    switch ((uc)(ls.m += 1)) { case 0: return 10; case 1: return 11; case 0x80: return 12; } return 13; } \
  int T##_p_switch(T b) { *T##_pp = b; switch ((ss)(*T##_pp *= 3)) { case -3: return 20; case 3: return 21; } return 22; }
/* A low-bits mask wider than the unsigned char or short it is cast to (found by gen_exprs.py:
   (unsigned short)(x & 0x7FFFFFFF) kept 31 bits). */
#define MASKN(T) ui T##_mask_us(T a) { return (us)(a & 0x7FFFFFFF); } \
  ui T##_mask_uc(T a) { return (uc)((a >> 1) & 0x3FF); } ui T##_mask_us3(T a) { return (us)((a >> 3) & 0x3FFFF); } \
  ui T##_mask_mod(T a) { return (us)(a % 0x80000000u); }
/* A single bit above a char's or short's width is a copy of its sign (found by gen_exprs.py:
   sc & 0x80000000u tested bit 31 of a byte loaded without its sign, always 0). */
#define HIBIT(T) int T##_hibit(T a) { int k = 0; if (a & 0x80000000u) k += 1; if (a & 0x10000) k += 2; \
  if (a & 0x100) k += 4; k += (a & 0x40000000) ? 8 : 0; k += !(a & 0x8000) << 4; return k; }
/* >>= of a register variable: a signed char shifts its sign in (found by gen_exprs.py). */
#define SHRA(T) T T##_shra(T a, int n) { a >>= n; return a; } \
  int T##_shra_cond(T a, int n) { if (a >>= n) return (int)a; return 1000; }
/* A char or short result of + - * << or unary - tested as a condition: the flags of the 32-bit
   instruction are not those of the narrow value (found by gen_exprs.py). So are those of | ^ &
   and >> whose operands are wider than the narrow result, as a branch, a ?: and a ! value. */
#define NCOND(T) int T##_ncond(T a) { int k = 0; if ((sc)(a << 16)) k += 1; if ((uc)(a + 256)) k += 2; \
  if ((ss)(a * 65536)) k += 4; if ((us)(a - 65536)) k += 8; if ((sc)-(a << 8)) k += 16; \
  if ((sc)(a | 0x100)) k += 32; if ((uc)(a ^ 0x300)) k += 64; if ((sc)(a & 0x300)) k += 128; \
  if ((ss)(a >> 4)) k += 256; if ((sc)(a & 0x100)) k += 512; if ((us)(a | (a << 16))) k += 1024; \
  k += (sc)(a | 0x100) ? 2048 : 0; k += !(uc)(a ^ 0x300) << 12; return k; }
/* A signed char or short result of an operator, converted to unsigned short: the sxtb or sxth
   that ends its template made it signed, whatever its left operand was fetched as (found by
   gen_exprs.py: (US)(char)(c & d) was 0xFFFFFF8E). */
#define RECAST(T) ui T##_recast_and(T a, T b) { return (us)(sc)(a & b); } \
  ui T##_recast_add(T a, T b) { return (us)(sc)(a + b); } ui T##_recast_mul(T a, T b) { return (us)(ss)(a * b); } \
  int T##_recast_prod(T a, T b, int k) { return (us)(sc)(a ^ b) * k; }
/* A unary operator on a compound assignment through a register pointer at a constant index, its
   value cast (found by gen_exprs.py: (char)~(q[3] ^= 3) read the byte through q + 3 in a scratch
   register and then handed q's variable register out as free: PANIC! VOID). */
#define UNASG(T) T T##_arr[4]; \
  int T##_not_xor(T *q, T b) { return (sc)~(q[3] ^= b); } int T##_neg_add(T *q, T b) { return (ss)-(q[2] += b); }
#define ALL(T) BINS(T) UN(T) SH(T) KS(T) MEM(T) NARROW(T) NARROWP(T) MASKN(T) HIBIT(T) SHRA(T) NCOND(T) RECAST(T) \
  UNASG(T)
ALL(sc) ALL(uc) ALL(ss) ALL(us) ALL(si) ALL(ui)

/* A char or short register variable assigned a value of its own width but the other signedness
   holds it converted to its own type: the value, the assignment's value and a test of it (found
   by gen_exprs.py: k = (unsigned char)v left 0x8a in a signed char k, read back unextended). */
#define RESIGN(K, V) \
  ui K##_from_##V(si v) { K k = 0; k = (V)v; return (ui)k; } \
  ui K##_val_##V(si v) { K k = 0; si g = (k = (V)v); return (ui)g ^ ((ui)k << 1); } \
  ui K##_neg_##V(si v) { K k = 0; return (k = (V)v) < 0 ? 1u : 2u; }
RESIGN(sc, uc) RESIGN(uc, sc) RESIGN(ss, us) RESIGN(us, ss)
#define RESIGN_RUN(K, V) put(K##_from_##V((si)vals[i])); put(K##_val_##V((si)vals[i])); put(K##_neg_##V((si)vals[i]));

/* Constant loads into registers and memory. */
ui k300(void) { return 300; }
ui k4096(void) { return 4096; }
si km5(void) { return -5; }
ui k65537(void) { return 65537; }
ui k256(void) { return 256; }
ui k510(void) { return 510; }
ui k511(void) { return 511; }
ui kbig(void) { return 0xFF000000u; }
si kmin(void) { return -256; }

static const ui vals[] = {0, 1, 2, 7, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                          0x12345678, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu, 300, 65537};
#define NV (sizeof vals / sizeof vals[0])

#define RUN(T) \
  for (i = 0, j = 3; i < NV; ++i) { \
    T a = (T)vals[i], b = (T)vals[j]; \
    j += 7; while (j >= NV) j -= NV; \
    put((ui)T##_add(a, b)); put((ui)T##_sub(a, b)); put((ui)T##_mul(a, b)); put((ui)T##_and(a, b)); \
    put((ui)T##_or(a, b)); put((ui)T##_xor(a, b)); put((ui)T##_neg(a)); put((ui)T##_not(a)); \
    put((ui)T##_shl(a, (int)(i & 7))); put((ui)T##_shr(a, (int)(i & 7))); \
    put((ui)T##_add7(a)); put((ui)T##_sub255(a)); put((ui)T##_and256(a)); put((ui)T##_or510(a)); \
    put((ui)T##_xor511(a)); put((ui)T##_add65536(a)); put((ui)T##_and65535(a)); put((ui)T##_sub7(a)); \
    put((ui)T##_and255(a)); put((ui)T##_or7(a)); put((ui)T##_add256(a)); put((ui)T##_xor65536(a)); \
    T##_gset(a); T##_gadd(b); put((ui)T##_get()); T##_gsub(a); put((ui)T##_get()); \
    T##_gand(b); put((ui)T##_get()); T##_gset(a); T##_gor(b); put((ui)T##_get()); \
    T##_gxor(b); put((ui)T##_get()); T##_gshl((int)(i & 3)); put((ui)T##_get()); \
    T##_gadd5(); put((ui)T##_get()); put((ui)T##_gpost()); put((ui)T##_get()); \
    put((ui)T##_gdec()); put((ui)T##_get()); T##_gcopy(); put((ui)T##_gmix(b)); \
    put((ui)T##_ss_mul(b)); put((ui)T##_uc_sub(a)); put((ui)T##_ss_neg(b)); \
    put((ui)T##_shra(a, (int)(i & 7))); put((ui)T##_shra_cond(b, (int)(j & 7))); put((ui)T##_ncond(a)); \
    put(T##_recast_and(a, b)); put(T##_recast_add(a, b)); put(T##_recast_mul(a, b)); \
    put((ui)T##_recast_prod(a, b, -2)); \
    put(T##_p_set(b)); put((ui)T##_cell[1]); put(T##_p_add(a)); put((ui)T##_cell[1]); \
    put((ui)T##_f_switch(a)); put((ui)T##_p_switch(b)); \
    put(T##_mask_us(a)); put(T##_mask_uc(b)); put(T##_mask_us3(a)); put(T##_mask_mod(b)); \
    put((ui)T##_hibit(a)); \
    T##_arr[3] = a; put((ui)T##_not_xor(T##_arr, b)); put((ui)T##_arr[3]); \
    T##_arr[2] = a; put((ui)T##_neg_add(T##_arr, b)); put((ui)T##_arr[2]); \
  }

int main(void) {
  unsigned i, j;
  RUN(sc) RUN(uc) RUN(ss) RUN(us) RUN(si) RUN(ui)
  put(k300()); put(k4096()); put((ui)km5()); put(k65537()); put(k256()); put(k510()); put(k511());
  put(kbig()); put((ui)kmin());
  for (i = 0; i < NV; ++i) { RESIGN_RUN(sc, uc) RESIGN_RUN(uc, sc) RESIGN_RUN(ss, us) RESIGN_RUN(us, ss) }
  return 0;
}
