/* Cases that once stopped the generator: ?: with a call in an arm, compound assignment through
   a pointer, a % (runtime call) in an arm of ?:, calls with four and five arguments after loops
   and with register variables live; 42 when all give host gcc's values. */
int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
void f5(int *p) { *p = *p + 3; }
int g_count; int table[8]; int id(int v) { g_count += v; return v; }
int copies(void){int i; g_count=0; for(i=0;i<5;i++){table[i]+=g_count; id(i); table[i+1]^=g_count;} return table[0]+g_count;}
int fm(int a, int b) { return b ? a % b : a; }
int five(int a, int b, int c, int d, int e) { return a + b * 2 + c * 3 + d * 4 + e * 5; }
int sw(int v) { return v + 1; }
int keep(int n) { register int a = n, b = n * 2, c = n * 3, d = n * 4; int i;
  for (i = 0; i < 3; i++) { a += five(a, b, c, d, i); b ^= sw(i); } return a + b + c + d; }
int leaf(int a, int b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; }
int mid(int n) { int buf[30]; int i, s = 0; for (i = 0; i < 30; i++) buf[i] = n; return s + buf[7] + leaf(n, 2, 3, 4); }
int main(void) {
  int t = 4;
  if (fact(5) != 120) return 101;
  f5(&t); if (t != 7) return 102;
  if (copies() != 10) return 103;
  if (fm(17, 5) != 2 || fm(9, 0) != 9) return 104;
  if ((keep(1) & 0xff) != 242) return 105;
  if (mid(1) != 1235) return 106;
  return 42;
}
