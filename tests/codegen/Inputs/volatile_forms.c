/* Volatile objects in every expression form (through a name, a pointer, a member, an array
   element, a cast; folded pairs, steps used as values, compound assignments, bit-fields, call
   arguments). Each function touches only volatile memory, so the loads and stores through
   registers in its code are its volatile accesses, counted against gcc's. main runs them all
   for a value compared with host gcc's. */
struct regs { volatile unsigned ctrl, status; volatile unsigned char data[4]; };
/* Only v is volatile, so an access to a is free to be merged or dropped. */
struct plain { int a; volatile int v; };
/* The fields take 12 bits together, so storing one has to leave its neighbours' bits as they were. */
typedef struct { volatile unsigned div : 8; volatile unsigned en : 1; volatile unsigned mode : 3; } bits;

volatile int vg;
volatile int va[4];
volatile struct { int a, b; } vs;
struct plain ps;

int name_minus(void) { return vg - vg; }
int name_plus(void) { return vg + vg; }
int name_xor(void) { return vg ^ vg; }
/* Needs a nonzero vg: main sets 7 first, and the quotient is 1 after two reads. */
int name_div(void) { return vg / vg; }
int name_or(void) { return vg | vg; }
int name_eq(void) { return vg == vg; }
/* A nonzero vg is read twice, once for the test and once for the value; zero is read once. */
int name_cond(void) { return vg ? vg : 0; }
int name_and_and(void) { return vg && vg; }
/* With vg at 7 this is 21 + 35 = 56; factoring it into vg * 8 would lose one of the two reads. */
int name_common_factor(void) { return vg * 3 + vg * 5; }
int name_and_not(void) { return vg & ~vg; }
int name_post_inc(void) { return vg++; }
int name_pre_dec(void) { return --vg; }
int name_store_twice(void) { vg = 1; vg = 2; return 0; }
int name_store_read(void) { vg = 5; return vg; }
int name_self_assign(void) { vg = vg; return 0; }
/* Two reads and one store, since the right operand is read apart from the target's old value. */
int name_compound_self(void) { vg += vg; return 0; }
int name_sub_self(void) { vg -= vg; return 0; }
/* The one read is in the initializer; x is an ordinary local, so using it twice adds no access. */
int name_copy(void) { int x = vg; return x + x; }
int name_discard(void) { vg; (void)vg; return 0; }
/* The product is known to be 0, yet the read of vg has to remain. */
int name_times_zero(void) { return vg * 0; }
int array_minus(void) { return va[1] - va[1]; }
int array_plus(int i) { return va[i] + va[i]; }
int struct_minus(void) { return vs.a - vs.a; }
int member_plus(void) { return ps.v + ps.v; }
int member_minus(struct plain *p) { return p->v - p->v; }
int ptr_minus(volatile int *p) { return *p - *p; }
int ptr_plus(volatile int *p) { return *p + *p; }
int ptr_xor(volatile int *p) { return *p ^ *p; }
int ptr_mask_or(volatile int *p) { return (*p & 3) | (*p & 3); }
int ptr_cond(volatile int *p) { return *p ? *p : 0; }
int ptr_post_inc(volatile int *p) { return (*p)++; }
int ptr_post_dec(volatile int *p) { return (*p)--; }
int ptr_pre_inc(volatile int *p) { return ++*p; }
int ptr_store_twice(volatile int *p) { *p = 1; *p = 2; return 0; }
int ptr_store_read(volatile int *p) { *p = 7; return *p; }
int ptr_read_twice(volatile int *p) { int a = *p; int b = *p; return a + b; }
int ptr_char_minus(volatile unsigned char *p) { return *p - *p; }
/* Gives the old value widened to int: from -3 it returns -3 and leaves -2 in memory. */
int ptr_short_post_inc(volatile short *p) { return (*p)++; }
int cast_minus(int *q) { return *(volatile int *)q - *(volatile int *)q; }
int cast_address(void) { return *(volatile int *)&vg - *(volatile int *)&vg; }
int regs_poll(struct regs *r) { return r->status + r->status; }
/* Three separate read-modify-write steps: 0x10 becomes 0x11, stays 0x11 when bit 1 is cleared,
   then becomes 0x15. */
int regs_set_clear(struct regs *r) { r->ctrl |= 1; r->ctrl &= ~2u; r->ctrl ^= 4; return 0; }
int regs_byte(struct regs *r) { r->data[1] = r->data[0]; return r->data[0] - r->data[0]; }
/* The first store to div is overwritten later but still has to happen; div ends as 1 and mode as
   5. */
int bits_stores(bits *u) { u->div = 0; u->mode = 5; u->div = 1; return 0; }
int bits_compound(bits *u) { u->div += 3; return 0; }
int bits_read(bits *u) { return u->div - u->div; }
/* Each argument needs its own read, although both name the same object. */
int call_args(volatile int *p, int (*f)(int, int)) { return f(*p, *p); }

int sum_of(int a, int b) { return a * 3 + b; }

int main(void) {
  static int plain_words[4] = {5, 6, 7, 8};
  static int word_store[4] = {9, 3, -4, 11};
  static unsigned char char_store[4] = {200, 1, 2, 3};
  static short half_store[2] = {-3, 7};
  /* The arrays themselves are plain; access through these pointers to volatile is what makes each
     load and store count. */
  volatile int *words = word_store;
  volatile unsigned char *chars = char_store;
  volatile short *halves = half_store;
  static struct regs r = {0x10, 0x21, {1, 2, 3, 4}};
  static bits b;
  static struct plain p = {1, 2};
  /* Unsigned, so the repeated multiplication by 31 wraps with a defined result and negative terms
     convert modulo 2^32. */
  unsigned s = 0;
  vg = 7;
  va[1] = 4;
  va[2] = -6;
  vs.a = 3;
  ps.v = 5;
  /* These functions only read vg, still 7: 0 + 14 + 0 + 1 + 7 makes s 22. */
  s = s * 31 + name_minus() + name_plus() + name_xor() + name_div() + name_or();
  s = s * 31 + name_eq() + name_cond() + name_and_and() + name_common_factor() + name_and_not();
  s = s * 31 + name_post_inc() + name_pre_dec() + name_store_twice() + name_store_read();
  s = s * 31 + name_self_assign() + name_compound_self() + name_sub_self() + name_copy();
  s = s * 31 + name_discard() + name_times_zero() + array_minus() + array_plus(2) + struct_minus();
  s = s * 31 + member_plus() + member_minus(&p) + ptr_minus(&words[0]) + ptr_plus(&words[1]);
  s = s * 31 + ptr_xor(&words[2]) + ptr_mask_or(&words[3]) + ptr_cond(&words[0]);
  /* Each call changes a different word: 3 becomes 4, -4 becomes -5 and 11 becomes 12. */
  s = s * 31 + ptr_post_inc(&words[1]) + ptr_post_dec(&words[2]) + ptr_pre_inc(&words[3]);
  s = s * 31 + ptr_store_twice(&words[0]) + ptr_store_read(&words[1]) + ptr_read_twice(&words[2]);
  s = s * 31 + ptr_char_minus(&chars[0]) + ptr_short_post_inc(&halves[0]) + halves[0];
  s = s * 31 + cast_minus(&plain_words[1]) + cast_address() + regs_poll(&r) + regs_set_clear(&r);
  s = s * 31 + r.ctrl + regs_byte(&r) + r.data[1] + bits_stores(&b) + bits_compound(&b);
  s = s * 31 + b.div + b.mode + bits_read(&b) + call_args(&words[3], sum_of);
  /* The words end as 2, 7, -5 and 12, and vg as 0 since name_sub_self cleared it, so this adds 16. */
  s = s * 31 + words[0] + words[1] + words[2] + words[3] + vg;
  /* The remainder is taken while s is unsigned, which keeps the result between 0 and 250, within
     an exit status byte. */
  return (int)(s % 251);
}
