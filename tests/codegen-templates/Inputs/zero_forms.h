/* Every way a floating value of type T meets 0 in a condition: as a branch, a value, a ?:, an
   operand of && and ||, a loop condition, on both sides of == and of an ordered comparison,
   against an integer, a float and a double 0, read from a global, a field through a pointer, an
   element, a parameter, a register variable, a call's result, and as the result of arithmetic, a
   negation and a conversion. ZFORMS(T, P, V) defines the functions P_... reading the global
   lvalue V; ZRUN(P) and ZRUN_ORDERED(P) print their results (the ordered tests leave NaN out: the
   runtime contract orders it above 0). */
#define ZFORMS(T, P, V) \
  struct P##_s { int n; T x; } P##_st, *P##_sp = &P##_st; \
  T P##_arr[3]; \
  T P##_ret(void) { return V; } \
  unsigned P##_not(void) { return !V; } \
  unsigned P##_ifnot(void) { if (!V) return 1; return 0; } \
  unsigned P##_cond(void) { return V ? 5 : 7; } \
  unsigned P##_and(int k) { return V && k; } \
  unsigned P##_or(int k) { return k || V; } \
  unsigned P##_ifand(int k) { if (k && V) return 1; return 0; } \
  unsigned P##_ifor(int k) { if (V || k) return 1; return 0; } \
  unsigned P##_while(void) { unsigned n = 0; T x = V; while (x && n < 3) n++; return n; } \
  unsigned P##_do(void) { unsigned n = 0; T x = V; do n++; while (n < 3 && x); return n; } \
  unsigned P##_for(void) { unsigned n = 0; for (; P##_arr[1]; P##_arr[1] = 0) n++; return n; } \
  unsigned P##_call(void) { return P##_ret() ? 1 : 0; } \
  unsigned P##_callnot(void) { if (!P##_ret()) return 3; return 4; } \
  unsigned P##_field(void) { return P##_sp->x != 0; } \
  unsigned P##_fieldv(void) { return P##_st.x == 0; } \
  unsigned P##_elem(int i) { return P##_arr[i] == 0; } \
  unsigned P##_elemif(int i) { if (P##_arr[i]) return 1; return 2; } \
  unsigned P##_param(T x) { return x != 0; } \
  unsigned P##_paramif(T x) { if (x) return 1; return 0; } \
  unsigned P##_reg(void) { register T x = V; return !x; } \
  unsigned P##_zero_left(void) { return 0 == V; } \
  unsigned P##_fconst(void) { return V == 0.0f; } \
  unsigned P##_fconstne(void) { return V != 0.0f; } \
  unsigned P##_dconst(void) { return V == 0.0; } \
  unsigned P##_widened(void) { return (double)V != 0; } \
  unsigned P##_narrowed(void) { return (float)V != 0; } \
  unsigned P##_sum(T y) { return (V + y) ? 1 : 0; } \
  unsigned P##_prod(T y) { return !(V * y); } \
  unsigned P##_neg(void) { return -V == 0; } \
  unsigned P##_negif(void) { if (-V) return 1; return 0; } \
  unsigned P##_lt(void) { return V < 0; } \
  unsigned P##_le(void) { return V <= 0; } \
  unsigned P##_gt(void) { return V > 0; } \
  unsigned P##_ge(void) { return V >= 0; } \
  unsigned P##_iflt(void) { if (V < 0) return 1; return 0; } \
  unsigned P##_ifge(void) { if (V >= 0) return 1; return 0; } \
  unsigned P##_condgt(void) { return V > 0 ? 8 : 9; } \
  unsigned P##_ltf(void) { return V < 0.0f; } \
  unsigned P##_gtd(void) { return V > 0.0; } \
  unsigned P##_zero_lt(void) { return 0 < V; } \
  unsigned P##_zero_ge(void) { return 0 >= V; } \
  unsigned P##_neglt(void) { return -V < 0; } \
  unsigned P##_conv(int i) { return (T)i != 0; } \
  unsigned P##_convif(int i) { if ((T)i) return 1; return 0; } \
  unsigned P##_convlt(int i) { return (T)i < 0; }

/* Sets the places the functions read from V, then prints every result. */
#define ZRUN(P, V) \
  P##_st.x = V; P##_arr[1] = V; P##_arr[2] = V; \
  put(P##_not()); put(P##_ifnot()); put(P##_cond()); put(P##_and(0)); put(P##_and(1)); \
  put(P##_or(0)); put(P##_or(1)); put(P##_ifand(1)); put(P##_ifor(0)); put(P##_while()); \
  put(P##_do()); put(P##_for()); put(P##_call()); put(P##_callnot()); put(P##_field()); \
  put(P##_fieldv()); put(P##_elem(2)); put(P##_elemif(2)); put(P##_param(V)); put(P##_paramif(V)); \
  put(P##_reg()); put(P##_zero_left()); put(P##_fconst()); put(P##_fconstne()); put(P##_dconst()); \
  put(P##_widened()); put(P##_narrowed()); put(P##_sum(0)); put(P##_prod(1)); put(P##_neg()); \
  put(P##_negif())
#define ZRUN_ORDERED(P) \
  put(P##_lt()); put(P##_le()); put(P##_gt()); put(P##_ge()); put(P##_iflt()); put(P##_ifge()); \
  put(P##_condgt()); put(P##_ltf()); put(P##_gtd()); put(P##_zero_lt()); put(P##_zero_ge()); \
  put(P##_neglt())
#define ZRUN_INT(P) \
  { \
    static const int iv[] = {0, 1, -1, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x01000001}; \
    unsigned k; \
    for (k = 0; k < sizeof iv / sizeof iv[0]; ++k) { \
      put(P##_conv(iv[k])); put(P##_convif(iv[k])); put(P##_convlt(iv[k])); \
    } \
  }
