/* Calls, conditions and expression forms, each checked against the value host gcc computes;
   main returns 42 when every check holds, else the number of the first that failed. */
struct S { int a, b, c, d; };
/* Six bytes, so an argument of this type does not fill a whole number of words. */
struct T { char c[6]; };
struct S gs;
struct T gt;
int x, a, b;
unsigned u;
int sum5(int p, int q, int r, int s, int t) { return p + 2*q + 3*r + 4*s + 5*t; }
/* On ARM, s alone fills the four argument registers and k goes on the stack. The check adds 1 + 4
   + 9 + 16 + 30 = 60. */
int fs(struct S s, int k) { return s.a + s.b * 2 + s.c * 3 + s.d * 4 + k * 5; }
int ft(int k, struct T t, int j) { return k + j * 3 + t.c[1]; }
int twice(int v) { return v * 2; }
int (*fp)(int) = twice;
int lt(int p, int q) { return p < q; }
int cond(int p) { return p ? 11 : 7; }
int bit3(int p) { if (p & 8) return 1; return 0; }
int bit20(int p) { if (p & 0x100000) return 1; return 0; }
int fld(unsigned p) { return (p >> 3) & 7; }
int andor(int p, int q, int r) { if (p && q || r) return 5; return 6; }
int arr[5] = {1, 2, 3, 4, 5};
int cse(int i) { return arr[i] + arr[i]; }
/* The first inner result has to survive the second inner call: for 1 they are 2 and 4, and
   twice(6) is 12. */
int nested(int p) { return twice(twice(p) + twice(p + 1)); }
int main(void) {
  if (sum5(1, 2, 3, 4, 5) != 55) return 101;
  gs.a = 1; gs.b = 2; gs.c = 3; gs.d = 4;
  if (fs(gs, 6) != 60) return 102;
  gt.c[0] = 7; gt.c[5] = 9;
  gt.c[1] = 9; if (ft(1, gt, 2) != 16) return 103;
  if (fp(21) != 42) return 104;
  if (lt(1, 2) != 1 || lt(2, 1) != 0) return 105;
  if (cond(0) != 7 || cond(3) != 11) return 106;
  if (bit3(8) != 1 || bit3(7) != 0) return 107;
  if (bit20(0x100000) != 1 || bit20(0xFFFFF) != 0) return 108;
  if (fld(0x38) != 7 || fld(0x10) != 2) return 109;
  if (andor(1, 1, 0) != 5 || andor(1, 0, 0) != 6 || andor(0, 1, 1) != 5) return 110;
  if (cse(2) != 6) return 111;
  if (nested(1) != 12) return 112;
  /* Nothing assigns a or b, so both are zero as globals and the stored comparison must give 0. */
  x = (a < b);
  if (x != 0) return 113;
  return 42;
}
