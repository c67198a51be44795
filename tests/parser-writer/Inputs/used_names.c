/* Passes values through helper and g; unused_here is declared but not touched. */
int g;
int h;
static int s;
int helper(int v) { return v + 1; }
int first(int a, int b) {
  int t = a * b;
  int unused_here;
  g = t + helper(s);
  return t + h;
}
int second(void) { return helper(g) + g; }
int none(void) { return 0; }
