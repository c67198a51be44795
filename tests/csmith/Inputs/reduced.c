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

int main(void) {
  struct triple t = no_params_struct_result();
  put(four_args_struct_result(9));
  put(t.a + t.b * 3 + t.c * 5 + g_n);
  put(local_array_copy(1));
  put(local_array_copy(2));
  return 0;
}
