/* Small functions varying whether locals are set, stores are read and calls come last. */
int g(int);
void h(void);
int G;
int maybe(int c) { int x; if (c) x = 1; return x; }
int always(int c) { int x = 0; if (c) x = 1; return x; }
int param(int p) { return p + 1; }
int dead(int k) { int x = 1; x = 2; return g(x) + k; }
int dead_call(void) { int x; x = g(G); return 4; }
/* When a is 0, && skips g, so y = 0 is still read. */
int kept(int a) { int y = 0; if (a && (y = g(a))) return 1; return y; }
void tail(void) { h(); }
void two(void) { h(); g(3); }
void global_after(void) { h(); G = 2; }
void branch_tail(int c) { if (c) h(); else g(c); }
