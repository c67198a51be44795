/* Small functions that combine endless loops, returns, jumps, labels and case labels with constant
   zero divisors; none of them calls another. */
int g(void);
int x, y, c;
int f(int p) {
  while (1) { }
  y = 3;
  y = 4;
}
int h(void) { }
void s(int v) {
  switch (v) { y = 1; case 3: case 1: break; default: ; default: ; case 1: ; }
  goto L;
}
int d(int v) { return v / 0 + 1; }
int m(int v) { return v % 0; }
int z(int v) { return 0 && (v / 0); }
void e(void) { int k; k = 1; int late; else; break; continue; return 1; }
int r(void) { return; }
void lab(void) { A: ; A: ; }
int de(void) { case 1: ; default: ; }
int sf(int a) { static int k(int); return a; }
