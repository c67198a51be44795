/* Runs through the statement forms, with g as shared state and sq supplying return values, a loop
   bound and a switch value. */
int sq(int x) { return x * x; }
int g;
void none(void) { g = 1; }
int conds(int a, int b, int c) {
  if (a < b && c) g = 1;
  if (a || b) g = 2;
  while (1) { if (g) break; g++; }
  do { g--; } while (0);
  return sq(a);
}
int loops(int n) {
  int i, t = 0;
  for (i = sq(n); i > 0; i--) t += i;
  switch (sq(n)) { case 1: t = 0; }
  goto out;
  t = 5;
out:
  _asm("nop\n");
  return t;
}
