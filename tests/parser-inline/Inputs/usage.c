/* Inline functions called or named for their address before their bodies are read, as early and
   taken_first are, or afterwards, as known is. */
@inline int early(int a);
int caller(int x) { return early(x); }
@inline int early(int a) { return a * 2; }
@inline int taken_first(int a);
int (*p1)(int) = taken_first;
@inline int taken_first(int a) { return a; }
@inline int known(int a) { return a + 1; }
int (*p2)(int) = known;
int take(void) { int (*fp)(int) = &known; return fp(1); }
int fine(int x) { return known(x); }
