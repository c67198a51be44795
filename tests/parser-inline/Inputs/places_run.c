/* Expansions in every place a statement holds an expression: a switch selector, a return, a
   declaration initializer, a for loop's first expression, call arguments, both sides of a comma,
   statements that carry a label or a case label (a jump there runs the expansion too), and a
   structure value used directly. */
void put(unsigned x);
#ifdef __GNUC__
#define INLINE static inline
#else
#define INLINE @inline
#endif
struct pt { int x, y; };
INLINE struct pt mk(int x, int y) { struct pt p; p.x = x; p.y = y; return p; }
INLINE int sq(int a) { return a * a; }
INLINE void note(int v) { put(v + 1000); }
int two(int a, int b) { return a * 100 + b; }
int sel(int v) {
  switch (sq(v)) { case 4: return 1; case 9: return 2; default: return 3; }
}
int labels(int n) {
  int r = 0;
  if (n > 2) goto there;
  r += 5;
there:
  r += sq(n);
  switch (n) {
  case 1: r += sq(3); break;
  case 4: r -= sq(2);
  default: r++;
  }
  return r;
}
int main(void) {
  int i, s = 0;
  int d = sq(7);
  put(mk(3, 4).y);
  put(sel(2) * 10 + sel(3) + sel(5) * 100);
  put(two(sq(1), sq(2)));
  for (i = sq(2); i < 20; i++) s += i;
  put(s);
  note(d), note(2);
  put(labels(1)); put(labels(3)); put(labels(4));
  return sq(0);
}
