/* Inline functions that call themselves, directly in down and through each other in ping and pong,
   beside fine, which does not. */
@inline int down(int n) { return n ? down(n - 1) : 0; }
@inline int ping(int n);
@inline int pong(int n) { return ping(n) + 1; }
@inline int ping(int n) { return n > 0 ? pong(n - 1) : 0; }
@inline int fine(int a) { return a + 1; }
int use(void) {
  int v = fine(2);
  return down(v) + ping(3);
}
