/* Programs reduced from csmith seeds on which the chain and gcc disagreed, one function per
   case; main prints each result, and the host's gcc build of the same source prints the same. */
void put(unsigned x);

int g_acc = -4;

/* A local array initialized from its constant copy is copied whole, bytewise when its
   elements are bytes (the copy is no word and may sit at any address). */
int local_array_copy(int k) {
  signed char l[4][3] = {{0x2F, 0x2F, 0xDB}, {0x2F, 0x2F, 0xDB}, {0x2F, 0x2F, 0xDB}, {0x2F, 0x2F, 0x7B}};
  short s[3] = {-300, 7, 12345};
  int x = g_acc;
  x &= l[3][2];
  return x + l[k][2] + l[3][k] + s[k] + s[2];
}

/* A function without parameters that returns a structure and has a frame of its own reads
   the hidden result pointer from the caller's argument area, not from its saved registers. */
struct triple { int a, b, c; };
struct triple g_triple = {11, 22, 33};
int g_n = 2;

struct triple no_params_struct_result(void) {
  int big[4];
  int i;
  for (i = 0; i < 4; i++) big[i] = g_n + i;
  g_n = big[g_n & 3];
  return g_triple;
}

/* Four register arguments leave no register for the address of the structure result place
   that goes below them: the loaded arguments are pushed around its store. */
struct quad { int a, b, c, d; };
struct quad four_args(int a, int b, int c, int d) {
  struct quad q;
  q.a = d; q.b = c; q.c = b; q.d = a;
  return q;
}

int four_args_struct_result(int k) {
  struct quad q = four_args(k, k + 1, k * 3, k - 7);
  return q.a * 1000 + q.b * 100 + q.c * 10 + q.d;
}

/* An argument that finds no register after the ones already loaded is made again with them
   pushed; the lines of the failed attempt (a partial index pushed) are dropped, or the stack
   is left one word deeper at every call. */
static unsigned short g_pair[1][2] = {{65526U, 65500U}};
unsigned g_sum;
void take3(unsigned v, const char *s, int p) { g_sum = g_sum * 31 + v + p + s[0]; }

int retried_argument(int i, int j, int p) {
  take3(g_pair[i][j], "x", p);
  take3(g_pair[i][j - 1], "y", p);
  return (int)g_sum;
}

/* The destination address of a compound assignment, pushed across a call in its right
   operand, is popped where it is stored through, even when the value is used again. */
int g_target = 0x7FF5;
int *g_target_ptr = &g_target;
int shift_left(int x, int n) { return x << n; }

int pushed_destination(int k) {
  int *const p = g_target_ptr;
  int *const *pp = &p;
  int r = 1;
  r &= ((**pp) &= shift_left(k, 3)) || (**pp < k);
  return r * 1000 + g_target;
}

/* A frame just inside the reach of sp-relative loads grows by the temporary place of a
   structure result further down: slots judged in reach before it must stay in reach. */
struct quad make_quad(int k) {
  struct quad q;
  q.a = k; q.b = k * 2; q.c = k * 3; q.d = k * 4;
  return q;
}

int frame_at_reach(int k) {
  int first = k + 1;
  int *pf = &first;
  int low[252];
  int i;
  for (i = 0; i < 252; i++) low[i] = i ^ k;
  *pf += low[k] + low[251 - k];
  first += make_quad(k).c;
  return first;
}

/* An element of a local array whose index folds to a constant, in a frame reaching past 255
   bytes: the slot keeps its frame offset (it was loaded as a plain constant into an index
   register and the store went through sp plus that constant plus the frame offset). */
int g_cell;
int g_round;

int folded_frame_index(void) {
  int big[80];
  int sum = 0;
  for (g_round = 0; g_round != 3; g_round++) {
    int *l[1];
    int i;
    big[g_round] = g_round;
    for (i = 0; i < 1; i++) l[i] = &g_cell;
    sum += (l[0] == &g_cell) + big[g_round];
  }
  return sum;
}

/* The value of a compound assignment through a pointer held in a register variable, stored
   elsewhere: the pointer's register stays the variable's (it was handed out as free). */
int g_mask = 0x0F3C;
int *g_mask_ptr = &g_mask;
int **g_mask_pp = &g_mask_ptr;

int register_pointer_result(int *p, int k) {
  short l = -1;
  int i;
  for (i = 0; i < 2; i++) {
    l ^= (*p &= **g_mask_pp);
    k += (*p += k);
  }
  return l + k + *p;
}

/* A post-increment of a halfword parameter on the stack as a later argument, beside a
   condition value: the register that addressed its store is free again (it leaked, and the
   condition found no register: PANIC! ARG). */
int take_two(int a, int b) { return a * 100 + b; }

int stacked_halfword_increment(int a, int b, int x, int c, short y, int p) {
  int r = take_two(p != 0, y++);
  r += take_two(p == a, (y++, y));
  return r + y + b + x + c;
}

/* A small integer argument is passed as the caller has it: an int -4 for an unsigned char
   parameter is 252 in the callee, which extends its register parameters on entry (it divided
   0xFFFFFFFC). */
static signed char add_schar(signed char a, signed char b) { return a + b; }
static unsigned char div_uchar(unsigned char a, unsigned char b) { return b == 0 ? a : a / b; }
static int shift_short(short s, unsigned short u) { return (s >> 1) + (u >> 1); }
int g_wide = 0xBB743D83;
unsigned g_divisor = 0x9869EC42;

int narrow_parameters(int k) {
  unsigned char l = 253;
  g_wide |= l;
  g_divisor &= l;
  return div_uchar(add_schar(g_wide, l), g_divisor) * 1000 + div_uchar(k, 7) + shift_short(k, k);
}

/* A frame temporary (here the place of a structure result) is word-aligned whatever offset
   the locals above it leave: a char local put the place of scaled's result 3 bytes off a word,
   and the callee's word store through its address faulted (csmith seed 104, where shared
   slots gave its caller a frame of 102 bytes). */
struct one { unsigned f0; };
static struct one scaled(unsigned v) { struct one s; s.f0 = v * 3u + 1u; return s; }

int odd_frame_struct_result(int k) {
  volatile char c = 5;
  unsigned r = scaled((unsigned)k).f0 + c;
  return (int)r * 7 - c;
}

/* Seed 353: a narrow signed left compared with an unsigned int constant is compared as an
   unsigned int (-114 is 0xFFFFFF8E): the relation cannot be decided from the left's range. */
signed char g_sc = -114;
int g_int = -1;
unsigned g_uns = 5;
unsigned mixed_sign_relations(void) {
  unsigned r = 0;
  r = r * 2 + (g_sc < 0x25287847u);
  r = r * 2 + (g_sc >= 0x80000000u);
  r = r * 2 + (g_sc == 0xFFFFFF8Eu);
  r = r * 2 + (g_int < 0x80000000u);
  r = r * 2 + (g_uns < -1);
  r = r * 2 + (g_uns <= -1);
  r = r * 2 + (0x25287847u > g_sc);
  return r;
}

/* Seed 212: a loop whose test is true on entry and whose body always leaves before the test
   is reached again: the store of its first expression is read by no path and goes, and the
   loop still runs without testing at entry (the test read the parameter's old value and
   skipped the loop). */
int g_rounds;
int first_store_unread(short p, int *q) {
  for (p = 0; p <= 2; p += 1) {
    for (g_rounds = 0; g_rounds <= 1; g_rounds += 1) *q ^= 3;
    return *q + 7;
  }
  return 3;
}

/* Random expression seed 734966659: a postfix step under a cast to the other type of its
   width gives its old value converted to the cast's type (the cast was dropped, and the old
   value kept the operand's sign or its lack of one). */
char g_pc = -1;
unsigned char g_puc = 200;
short g_ps = -3;
unsigned short g_pus = 40000;
unsigned postfix_under_cast(void) {
  unsigned r = (unsigned char)(g_pc--);
  r = r * 31 + (unsigned char)(g_pc++);
  r = r * 31 + (unsigned)(signed char)(g_puc++);
  r = r * 31 + (unsigned short)(g_ps--);
  r = r * 31 + (unsigned)(short)(g_pus++);
  return r;
}

/* Csmith seed 1019644350: a local aggregate initialized with addresses of automatic
   variables and parameters (its static copy held each variable's frame offset, -4, as an
   address, and the first dereference faulted). */
struct with_ptr { int *p; int v; };
int frame_addresses(int k) {
  int x = 9, arr[3] = {1, 2, 3};
  struct with_ptr st = {&x, 1};
  int *a[3] = {&arr[2], 0, arr};
  int *b[2][2] = {{&k, &x}, {&x, &k}};
  static int sx = 4;
  int *c[2] = {&sx, &x};
  x = 11;
  return *a[0] * 1000 + (a[1] == 0) * 100 + *a[2] * 10 + *st.p + *b[k & 1][1] + *c[0] + *c[1] +
         st.v;
}

/* Parameters written before the function's first label are written to their slots, not only to
   the argument registers that still mirror them: those registers are taken afterwards, and the
   loops read the slots (seed 2040366093: a for loop's p = 0 on a char parameter was lost). */
int g_steps = 3;
int add_steps(int x) { return x + g_steps; }

int written_parameters(signed char p, short q, int r) {
  int i, j, k, l;
  p = 0;
  q += 7;
  r++;
  for (i = 0; i < 2; i++)
    for (j = 0; j < 3; j++)
      for (k = 0; k < 2; k++)
        for (l = 0; l < 3; l++) g_steps += add_steps(i + j + k + l) & 1;
  for (; p <= 1; p += 1) g_steps += p + q + r;
  return g_steps + p * 1000 + q * 100 + r;
}

int main(void) {
  int cell = 1;
  struct triple t = no_params_struct_result();
  put(four_args_struct_result(9));
  put(t.a + t.b * 3 + t.c * 5 + g_n);
  put(local_array_copy(1));
  put(local_array_copy(2));
  put(retried_argument(0, 1, 7));
  put(retried_argument(0, 1, -3));
  put(pushed_destination(5));
  put(pushed_destination(-9));
  put(frame_at_reach(3));
  put(frame_at_reach(40));
  put(folded_frame_index());
  put(register_pointer_result(&g_cell, 3));
  put(register_pointer_result(&g_round, -70));
  put(stacked_halfword_increment(1, 2, 3, 4, 32766, 1));
  put(stacked_halfword_increment(5, 6, 7, 8, -3, 0));
  put(narrow_parameters(-70000));
  put(narrow_parameters(300));
  put(odd_frame_struct_result(9));
  put(odd_frame_struct_result(-40));
  put(mixed_sign_relations());
  put(first_store_unread(5, &cell) * 100 + g_rounds);
  put(first_store_unread(-8, &cell) * 100 + g_rounds);
  put(postfix_under_cast());
  put(frame_addresses(5));
  put(frame_addresses(6));
  put(written_parameters(-63, 5, 9));
  put(written_parameters(100, -300, -1));
  return 0;
}
