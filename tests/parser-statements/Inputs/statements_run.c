/* Every statement kind and every function-level folding, each function checked by a value
   that the host's gcc build of the same source prints too. */
void put(unsigned x);

#ifdef __GNUC__
#include <string.h>
#define INLINE static inline
#else
@inline unsigned strlen(const char *s);
#define INLINE @inline
#endif

/* written as an ordinary function of the unit while calls are not expanded */
INLINE int square(int x) { return x * x; }

/* Counts the calls of id(), so a lost or repeated evaluation changes a printed value. copies()
   resets it to 0; five calls from copies() and two from known() then make main print 7. */
int g_count;
int w = 0x12345678;
short hs = -2;
unsigned char bytes[4];
int table[8] = {3, 1, 4, 1, 5, 9, 2, 6};

int id(int x) { g_count++; return x; }

int if_else(int a, int b) {
  int r = 0;
  if (a > b) r = 1; else if (a == b) r = 2; else r = 3;
  /* The else belongs to the inner if, so a == 0 adds nothing: if_else(0, 5) stays 3, while
     if_else(3, 2) is 1 + 10. */
  if (a) if (b) r += 10; else r += 20;
  return r;
}

int dead_branches(int a) {
  int r = 0;
  if (0) { r = 100; } else { r = 1; }
  if (1) r += 2; else r += 200;
  /* The goto below enters this dead block through lab, so its statements still count: a == 7 gives
     1 + 2 + 4 = 7, other values give 3. Without goto out, control would reach the a == 7 test
     again and loop forever. */
  if (0) { lab: r += 4; goto out; }
  if (a == 7) goto lab;
out:
  return r;
}

/* loops(5) adds 10, 10, 6 and 200 from the loops whose bodies run, giving 226. The do loop and the
   last for don't depend on n, so loops(0) is 206. */
int loops(int n) {
  int i, s = 0, k;
  for (i = 0; i < n; i++) s += i;
  i = 0;
  while (i < n) { s += 2; i++; }
  k = 3;
  do { s += k; } while (--k > 0);
  for (i = 10; i < 5; i++) s += 1000;
  while (0) s += 1000;
  for (i = 0; ; i++) { if (i == 4) break; if (i & 1) continue; s += 100; }
  return s;
}

int gotos(int n) {
  int s = 0;
back:
  s += n;
  if (--n > 0) goto back;
  /* Enters the while body past its test and past s += 1. gotos(3) arrives with s = 6 and n = 0,
     then makes two full passes and returns 8. */
  goto in;
  while (n < 3) {
    s += 1;
  in:
    n++;
  }
  return s;
}

int switches(int x) {
  int r = 0;
  switch (x) {
    case 1: r = 10; break;
    /* Falls through into case 3, so x == 2 leaves this switch with 20 + 30 = 50. */
    case 2: r = 20;
    case 3: r += 30; break;
    case 100: r = 7; break;
    default: r = -1;
  }
  switch (x) { case 5: r += 500; break; default: break; }
  switch (3) { case 1: r += 1000; case 3: r += 3; break; case 4: r += 4000; }
  switch (9) { case 1: r += 1000; }
  /* No label leads to the assignment, so r keeps its value. */
  switch (x) { r = 999; }
  switch (id(x)) { default: r += 1; }
  return r;
}

int char_switch(signed char c) {
  /* c is promoted to int for the comparison, so 300 is not cut to 44 and char_switch(44) returns
     2. */
  switch (c) { case 300: return 1; case 44: return 2; case -1: return 3; }
  return 4;
}

int sparse(unsigned x) {
  switch (x) {
    case 0: return 1;
    case 1000: return 2;
    case 100000: return 3;
    case 0xFFFFFFFF: return 4;
  }
  return 5;
}

int nested(int a, int b) {
  int r = 0, i;
  for (i = 0; i < a; i++) {
    switch (b) {
      /* Goes on with the outer for and skips r += 100, so nested(3, 0) is 0. The break in the
         default arm ends only the inner loop: nested(2, 5) is 2 * (20 + 100) = 240. */
      case 0: continue;
      case 1: r += 1; break;
      default: { int j; for (j = 0; j < b; j++) { if (j == 2) break; r += 10; } }
    }
    r += 100;
  }
  return r;
}

/* narrow(100) computes 300 as int and the conversion to char leaves 44. */
char narrow(int x) { return x + 200; }
short narrow16(int x) { return x * 3; }
unsigned char uret(int x) { return x; }

int bytes_of(void) {
  int r;
  bytes[0] = (char)(w >> 8);
  bytes[1] = (char)(w >> 16);
  bytes[2] = (char)(w >> 24);
  bytes[3] = (char)(hs >> 8);
  /* With w = 0x12345678 the terms are 0x1234, 0x123 and 0x56. */
  r = (short)(w >> 16) + (short)(w >> 20) + (unsigned char)(w >> 8);
  return r + bytes[0] + (bytes[1] << 8) + (bytes[2] << 16) + (bytes[3] << 24);
}

/* The embedded null ends the last literal after five characters, so it contributes 500. */
unsigned lengths(void) { return strlen("abc") + strlen("") * 10 + strlen("hello\0x") * 100; }

int many_locals(int a) {
  int b = a + 1, c = b * 2, d = c + 3, e = d * 4, f = e + 5, g = f * 6, h = g + 7, i = h * 8;
  int j = id(i) + a;
  return a + b + c + d + e + f + g + h + i + j;
}

int copies(void) {
  int i;
  g_count = 0;
  /* id(i) must raise g_count between the two updates, and each pass changes the element the next
     pass reads. The first call returns 34 from the table plus 5; table keeps its changes. */
  for (i = 0; i < 5; i++) { table[i] += g_count; id(i); table[i + 1] ^= g_count; }
  return table[0] + table[1] + table[2] + table[3] + table[4] + table[5] + g_count;
}

int known(int c) {
  int x, y;
  x = 1; if (c) x = 2; y = x;
  x = 5; if (c) y += 1; y += x;
  x = 3; if (0) x = 4; y += x * 10;
  /* c takes 7 from id() inside the test, so the 0 stored before it must not be used: known(0) is
     43 and known(1) is 45. */
  c = 0; if ((c = id(7)) > 0) y += c; else y += 1000;
  return y;
}

int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
int tail(int n, int acc) { if (n == 0) return acc; return tail(n - 1, acc + n); }
int unused_locals(int a) { int u; int v = 5; return a; }
int params(int a, int b, int c, int d, int e, int f) { return a - b + c * d - e + f * 2; }
void nothing(void) { }
int empty_body(int a) { ; ; { } return a; }

/* arrays of different lengths in the arms of ?: are pointers to their first elements */
char short_a[3] = "xy", long_a[7] = "abcdef";
int pick(int c) {
  /* pick(1) reads the terminator of short_a in the middle term: 98000 + 0 + 97 = 98097. */
  return (c ? "ab" : "abcd")[1] * 1000 + (c ? short_a : long_a)[c + 1] + (c ? long_a : "q")[0];
}

/* Zero-initialized statics in a function: defined under the local label their uses name. */
int counted(int v) {
  static char digits[9];
  static int calls;
  int i;
  /* Takes the highest four bits first, with shifts from 28 down to 0. 0x1234 gives 00001234, and
     digits[8] stays 0 as the terminator. */
  for (i = 0; i < 8; i++) digits[i] = "0123456789ABCDEF"[(v >> (28 - 4 * i)) & 15];
  calls++;
  return digits[7] + digits[6] * 256 + calls * 65536;
}

/* A mask of a value stored into a bit-field keeps both the mask and the whole field. */
struct fields { int x; unsigned f17 : 17; unsigned f5 : 5; };
struct fields g_fields;
/* main passes &g_fields, so both f17 stores hit one field and the last read sees v, not 255. With
   f5 = 6 and v = 0x1ABCD the result is 0xBCD117. */
unsigned masked_stores(struct fields *p, int v) {
  unsigned a = (p->f17 = 255) & 7;
  unsigned b = (g_fields.f17 = v) & 3;
  unsigned c = (p->f5 += v) & 1;
  return a + b * 16 + c * 256 + (p->f17 & 0xFFF) * 4096;
}

/* A call's result is extended by its callee to the call's own type; a cast to the other type
   of the same width converts it. */
short r_short(int x) { return (short)x; }
unsigned short r_ushort(int x) { return (unsigned short)x; }
signed char r_schar(int x) { return (signed char)x; }
/* For x = -2, a is 65534, b is -2 and c is 254, so the sum is 65534 - 6 + 1270 = 66798. */
unsigned widened_calls(int x) {
  unsigned a = (unsigned short)r_short(x);
  int b = (short)r_ushort(x);
  int c = (unsigned char)r_schar(x);
  return a + (unsigned)b * 3 + (unsigned)c * 5;
}

int main(void) {
  put(if_else(3, 2)); put(if_else(2, 2)); put(if_else(1, 2)); put(if_else(0, 5));
  put(dead_branches(1)); put(dead_branches(7));
  put(loops(0)); put(loops(5));
  put(gotos(3));
  put(switches(1)); put(switches(2)); put(switches(3)); put(switches(5)); put(switches(100));
  put(switches(-4));
  put(char_switch(44)); put(char_switch(-1)); put(char_switch(0));
  put(sparse(0)); put(sparse(1000)); put(sparse(100000)); put(sparse(0xFFFFFFFF)); put(sparse(7));
  put(nested(3, 0)); put(nested(3, 1)); put(nested(2, 5));
  put(narrow(100)); put(narrow16(20000)); put(uret(300));
  put(bytes_of());
  put(lengths());
  put(many_locals(3));
  put(copies());
  put(known(0)); put(known(1));
  put(fact(7)); put(tail(10, 0));
  put(unused_locals(9)); put(params(1, 2, 3, 4, 5, 6));
  nothing();
  put(empty_body(4));
  put(g_count);
  put(square(12));
  put(pick(0)); put(pick(1));
  put(counted(0x1234)); put(counted(0xAB));
  g_fields.f5 = 6;
  put(masked_stores(&g_fields, 0x1ABCD)); put(g_fields.f17); put(g_fields.f5);
  put(widened_calls(-2)); put(widened_calls(0x18001)); put(widened_calls(5));
  return 0;
}
