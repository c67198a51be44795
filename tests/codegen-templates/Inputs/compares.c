/* Comparisons between every pair of integer types held in memory (char, short and int, signed
   and unsigned), as values and as branches: each operand must keep its sign or its zero
   extension until the usual conversions say otherwise (unsigned > signed char -114 sees
   0xFFFFFF8E). Built by the host's gcc as well: both must print the same lines. */
void put(unsigned x);

unsigned char g_uc, h_uc;
signed char g_sc, h_sc;
unsigned short g_us, h_us;
short g_ss, h_ss;
int g_si, h_si;
unsigned g_ui, h_ui;

#define REL(L, R)                                                                              \
  unsigned rel_##L##_##R(void) {                                                               \
    unsigned m = (g_##L < h_##R) | (g_##L > h_##R) << 1 | (g_##L <= h_##R) << 2 |              \
                 (g_##L >= h_##R) << 3 | (g_##L == h_##R) << 4;                                \
    if (g_##L < h_##R) m |= 32;                                                                \
    if (h_##R >= g_##L) m |= 64;                                                               \
    return m;                                                                                  \
  }
#define ROW(L) REL(L, uc) REL(L, sc) REL(L, us) REL(L, ss) REL(L, si) REL(L, ui)
ROW(uc) ROW(sc) ROW(us) ROW(ss) ROW(si) ROW(ui)

#define PUT_ROW(L) \
  put(rel_##L##_uc() | rel_##L##_sc() << 7 | rel_##L##_us() << 14 | rel_##L##_ss() << 21); \
  put(rel_##L##_si() | rel_##L##_ui() << 7);

/* Bit-fields of short and char storage read back as unsigned values of at most 16 bits, so they
   compare as ints: with a signed char or short too, both ways round (a short-storage field
   against char -3 branched unsigned). */
struct bits { unsigned short f7 : 7; unsigned char u3 : 3; unsigned short f16 : 16; } g_bits, h_bits;
#define g_f7 g_bits.f7
#define h_f7 h_bits.f7
#define g_u3 g_bits.u3
#define h_u3 h_bits.u3
#define g_f16 g_bits.f16
#define h_f16 h_bits.f16
#define FIELD_ROW(F) \
  REL(F, uc) REL(F, sc) REL(F, us) REL(F, ss) REL(F, si) REL(F, ui) \
  REL(uc, F) REL(sc, F) REL(us, F) REL(ss, F) REL(si, F) REL(ui, F)
FIELD_ROW(f7) FIELD_ROW(u3) FIELD_ROW(f16)
#define PUT_FIELD_ROW(F) \
  put(rel_##F##_uc() | rel_##F##_sc() << 7 | rel_##F##_us() << 14 | rel_##F##_ss() << 21); \
  put(rel_##F##_si() | rel_##F##_ui() << 7 | rel_uc_##F() << 14 | rel_sc_##F() << 21); \
  put(rel_us_##F() | rel_ss_##F() << 7 | rel_si_##F() << 14 | rel_ui_##F() << 21);

/* A comparison that its unsigned side decides (x < 0U is 0, x >= 0U and x <= 0xFFFFFFFFU are 1)
   still runs the other side's effects, also when its value goes into a register variable (that
   variable's register stayed taken by g's address: PANIC! CVOID). */
int g_eff;
unsigned g_ueff;

#define DECIDED(N, E) \
  unsigned decided_##N(int a) { unsigned l; l = (E); l += (E); return l * 16u + (unsigned)g_eff + g_ueff; }
DECIDED(lt_assign, (g_eff = a) < 0U)
DECIDED(ge_assign, (g_eff = a) >= 0U)
DECIDED(lt_incr, g_eff++ < 0U)
DECIDED(lt_add, (g_eff += a) < 0U)
DECIDED(plus_one, ((g_eff = a) < 0U) + 1)
DECIDED(unsigned_lt, (g_ueff = a) < 0U)
DECIDED(le_max, (g_ueff += a) <= 0xFFFFFFFFU)

static const int vals[] = {-114, 5, 200, -3, 0x8000, 40000, 0x7FFFFFFF, (int)0x80000001u};

int main(void) {
  unsigned i, j;
  for (i = 0; i < 8; ++i)
    for (j = 0; j < 8; ++j) {
      g_uc = (unsigned char)vals[i]; g_sc = (signed char)vals[i]; g_us = (unsigned short)vals[i];
      g_ss = (short)vals[i]; g_si = vals[i]; g_ui = (unsigned)vals[i];
      h_uc = (unsigned char)vals[j]; h_sc = (signed char)vals[j]; h_us = (unsigned short)vals[j];
      h_ss = (short)vals[j]; h_si = vals[j]; h_ui = (unsigned)vals[j];
      PUT_ROW(uc) PUT_ROW(sc) PUT_ROW(us) PUT_ROW(ss) PUT_ROW(si) PUT_ROW(ui)
      g_bits.f7 = vals[i]; g_bits.u3 = vals[i]; g_bits.f16 = vals[i];
      h_bits.f7 = vals[j]; h_bits.u3 = vals[j]; h_bits.f16 = vals[j];
      PUT_FIELD_ROW(f7) PUT_FIELD_ROW(u3) PUT_FIELD_ROW(f16)
    }
  for (i = 0; i < 8; ++i) {
    put(decided_lt_assign(vals[i])); put(decided_ge_assign(vals[i])); put(decided_lt_incr(vals[i]));
    put(decided_lt_add(vals[i])); put(decided_plus_one(vals[i])); put(decided_unsigned_lt(vals[i]));
    put(decided_le_max(vals[i]));
  }
  return 0;
}
