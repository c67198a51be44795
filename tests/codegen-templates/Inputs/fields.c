/* Bit-fields in memory (stores of constants and registers, logic with constants, tests of the
   field's bits only) and structure copies of several sizes at aligned and odd addresses. Built
   by the host's gcc as well: both must print the same lines. */
void put(unsigned x);

struct F {
  unsigned a : 3;
  unsigned b : 4;  /* a 3-bit neighbour below, bits above */
  unsigned c : 9;
  unsigned d : 16; /* reaches bit 31 */
};
struct G { unsigned char x : 3; unsigned char y : 5; };
struct H { unsigned short p : 6; unsigned short q : 10; };
struct F f;
struct G g;
struct H h;
unsigned raw(void) { return *(unsigned *)&f; }

void set_a(unsigned v) { f.a = v; }
void set_b(unsigned v) { f.b = v; }
void set_d(unsigned v) { f.d = v; }
void b0(void) { f.b = 0; }
void b5(void) { f.b = 5; }
void b15(void) { f.b = 15; }
void d7(void) { f.d = 7; }
void dmax(void) { f.d = 0xFFFF; }
void c300(void) { f.c = 300; }
void band5(void) { f.b &= 5; }
void bor5(void) { f.b |= 5; }
void bxor5(void) { f.b ^= 5; }
void bnot(void) { f.b = ~f.b; }
void dand(void) { f.d &= 0x0F0F; }
void cor(void) { f.c |= 0x101; }
unsigned test_b5(void) { if (f.b & 5) return 1; return 0; }
unsigned test_b7(void) { if (f.b & 7) return 1; return 0; }
unsigned test_d(void) { if (f.d & 0x8000) return 1; return 0; }
unsigned get_b(void) { return f.b; }
unsigned get_c(void) { return f.c; }
unsigned get_d(void) { return f.d; }
void gy(unsigned v) { g.y = v; }
void gx3(void) { g.x = 3; }
unsigned gget(void) { return g.x + 100 * g.y; }
void hq(unsigned v) { h.q = v; }
void hp9(void) { h.p = 9; }
unsigned hget(void) { return h.p + 1000u * h.q; }
/* A field exactly as wide as the signed char or short it is read into: its top bit is the sign. */
struct Wide { unsigned char u8 : 8; unsigned short u16 : 16; unsigned char u7 : 7; } wf;
int sc_of_u8(void) { return (signed char)wf.u8; }
int short_of_u16(void) { return (short)wf.u16; }
int sc_of_u7(void) { return (signed char)wf.u7; }
int sc_var_u8(void) { signed char s = wf.u8; return s; }
int short_var_u16(void) { short t = wf.u16; return t; }

/* A field in a condition or in a value of another type (found by gen_exprs.py): ~, | and ^ of a
   field only read it (the logic rows that store back serve the compound assignments), and an
   assignment whose value is narrowed yields the field's new value, narrowed. */
unsigned not_a_zero(void) { return (~f.a) == 0; }
unsigned or_b_cond(void) { if (f.b | 4) return 7; return 8; }
unsigned xor_b_cond(void) { if (f.b ^ 3) return 7; return 8; }
unsigned not_b_cond(void) { if (~f.b) return 7; return 8; }
unsigned uc_set_d(unsigned v) { return (unsigned char)(f.d = v); }
unsigned sc_add_d(unsigned v) { return (signed char)(f.d += v); }
unsigned uc_set_d_cond(unsigned v) { if ((unsigned char)(f.d = v)) return 7; return 8; }
/* A field read through a pointer for its effect only (x *= 1 leaves the read): PANIC! VOID. */
struct F *pf = &f;
void touch_fields(void) { pf->b; pf->c *= 1; (void)pf->d; }
signed char sc_src;
unsigned uc_set_c_sc(void) { return (unsigned char)(f.c = sc_src); } /* all 9 bits of -1 stored */

/* A constant stored into a field inside an expression whose other operands take the registers
   (a product, then a call): an attempt that kept the constant on the stack must not fold the
   stack slot's offset into the field, nor leave a changed constant for the next attempt. */
struct S17 { int x; signed int f17 : 17; } s17;
struct S17 *p17 = &s17;
unsigned long ul17;
int ident(int v) { return v; }
unsigned store_in_product(void) { return ((ul17 * ul17) & (p17->f17 = 255)) + ident(1); }
unsigned f17_word(void) { return ((unsigned *)&s17)[1]; }

/* Structure copies. */
struct C1 { char c[1]; };
struct C3 { char c[3]; };
struct C4 { char c[4]; };
struct C7 { char c[7]; };
struct S2 { short s; };
struct S6 { short s[3]; };
struct I4 { int i; };
struct I8 { int i[2]; };
struct I12 { int i[3]; };
struct B256 { char c[256]; };
struct W1024 { int i[256]; };
union U { char c[1040]; int align; } src, dst;

#define COPY(T, off) \
  void copy_##T##_##off(void) { *(struct T *)(dst.c + off) = *(struct T *)(src.c + off); }
COPY(C1, 1) COPY(C3, 1) COPY(C4, 1) COPY(C4, 0) COPY(C7, 3) COPY(S2, 2) COPY(S6, 2) COPY(I4, 4)
COPY(I8, 0) COPY(I12, 4) COPY(B256, 1) COPY(W1024, 8)

/* A copy whose value is copied again, into an element with a computed address, through
   pointers and as an argument (found by csmith: x = (y[i] = z) left the index register of
   y[i] held by nobody and kygen stopped with PANIC! VOID). */
unsigned hash(const void *p, unsigned n) {
  const unsigned char *c = (const unsigned char *)p;
  unsigned s = 0;
  while (n--) s = s * 31 + *c++;
  return s;
}
#define CHAIN(T) \
  struct T T##_x, T##_y[3], *T##_p = &T##_y[2]; \
  unsigned T##_take(struct T v) { return hash(&v, sizeof v); } \
  void chain_##T(int i, int j) { \
    struct T z = *(struct T *)(src.c + 8); \
    T##_x = (T##_y[i] = z); \
    *T##_p = (T##_y[j] = *(struct T *)(src.c + 12 + 4 * i)); \
    put(T##_take(T##_y[j + 1] = T##_x) + hash(&T##_y, sizeof T##_y) + hash(&T##_x, sizeof T##_x)); \
  }
CHAIN(C3) CHAIN(C7) CHAIN(S2) CHAIN(I4) CHAIN(S6) CHAIN(I8) CHAIN(I12) CHAIN(B256)

/* A structure result assigned on: only the innermost target receives the call's result, the
   others are copied from it (found by csmith: x = (g = f()) handed x to f and never wrote g). */
#define RESULT(T) \
  struct T T##_g, T##_h; \
  struct T T##_make(int k) { return *(struct T *)(src.c + 4 * k); } \
  void result_##T(int i, int k) { \
    struct T *p = &T##_y[i]; \
    T##_x = (T##_g = T##_make(k)); \
    T##_h = (*p = (T##_y[2 - i] = T##_make(k + 1))); \
    T##_y[1] = (T##_g = (i++, T##_make(i + k))); \
    put(hash(&T##_g, sizeof T##_g) + hash(&T##_h, sizeof T##_h) + hash(&T##_x, sizeof T##_x) + \
        hash(&T##_y, sizeof T##_y)); \
  }
RESULT(C3) RESULT(S2) RESULT(I4) RESULT(I8) RESULT(I12) RESULT(B256)

void clear(void) {
  unsigned i;
  for (i = 0; i < sizeof dst.c; ++i) { dst.c[i] = 0; src.c[i] = (char)(i * 7 + 1); }
}
unsigned sum(void) {
  unsigned i, s = 0;
  for (i = 0; i < sizeof dst.c; ++i) s = s * 31 + (unsigned char)dst.c[i];
  return s;
}

/* A field as wide as its unit, stored with a constant that needs a literal: the constant's
   register must not be the one holding the unit's address (found by gen_exprs.py: the
   literal overwrote the address and the store faulted). */
struct W { char c; signed int f : 32; short s; } w, *wp = &w;
void w_lit(void) { w.f = (0x80000000u >> 8); }
void w_small(void) { wp->f = 5; }
void w_ptr_lit(void) { wp->f = 0x12345678; }

static const unsigned vals[] = {0, 1, 5, 7, 8, 15, 16, 0x1FF, 0xFFFF, 0x12345678, 0xFFFFFFFFu};
#define NV (sizeof vals / sizeof vals[0])

int main(void) {
  unsigned i;
  for (i = 0; i < NV; ++i) {
    *(unsigned *)&f = 0xA5A5A5A5u ^ vals[i];
    set_a(vals[i]); put(raw()); set_b(vals[i]); put(raw()); set_d(vals[i]); put(raw());
    put(test_b5()); put(test_b7()); put(test_d());
    band5(); put(raw()); bor5(); put(raw()); bxor5(); put(raw()); bnot(); put(raw());
    dand(); put(raw()); cor(); put(raw()); put(get_b()); put(get_c()); put(get_d());
    b0(); put(raw()); put(test_b5()); put(test_b7()); b5(); put(raw()); put(test_b5()); b15(); put(raw());
    d7(); put(raw()); dmax(); put(raw()); put(test_d()); c300(); put(raw());
    gy(vals[i]); gx3(); put(gget()); hq(vals[i]); hp9(); put(hget());
    put(not_a_zero()); put(or_b_cond()); put(xor_b_cond()); put(not_b_cond()); put(raw());
    put(uc_set_d(vals[i])); put(sc_add_d(vals[i])); put(uc_set_d_cond(vals[i])); put(raw());
    sc_src = (signed char)vals[i]; put(uc_set_c_sc()); put(raw()); touch_fields(); put(raw());
    w_lit(); put((unsigned)w.f); w_small(); put((unsigned)w.f); w_ptr_lit(); put((unsigned)wp->f);
    ul17 = vals[i]; ((unsigned *)&s17)[1] = 0xA5A5A5A5u ^ vals[i]; put(store_in_product()); put(f17_word());
  }
#define RUNCOPY(T, off) clear(); copy_##T##_##off(); put(sum());
  RUNCOPY(C1, 1) RUNCOPY(C3, 1) RUNCOPY(C4, 1) RUNCOPY(C4, 0) RUNCOPY(C7, 3) RUNCOPY(S2, 2)
  RUNCOPY(S6, 2) RUNCOPY(I4, 4) RUNCOPY(I8, 0) RUNCOPY(I12, 4) RUNCOPY(B256, 1) RUNCOPY(W1024, 8)
  for (i = 0; i < 2; ++i) {
    clear(); chain_C3((int)i, (int)(1 - i)); chain_C7((int)i, 0); chain_S2(2, (int)i); chain_I4((int)i, 1);
    chain_S6((int)(i + 1), 0); chain_I8((int)i, (int)i); chain_I12(2 - (int)i, (int)i); chain_B256((int)i, 0);
    clear(); result_C3((int)i, 1); result_S2(0, 2); result_I4((int)i, 3); result_I8(1, (int)i);
    result_I12((int)(2 * i), 2); result_B256((int)i, 1);
  }
  wf.u8 = 250; wf.u16 = 0xFFFA; wf.u7 = 120;
  put(sc_of_u8()); put(short_of_u16()); put(sc_of_u7()); put(sc_var_u8()); put(short_var_u16());
  wf.u8 = 5; wf.u16 = 7;
  put(sc_of_u8()); put(short_of_u16());
  return 0;
}
