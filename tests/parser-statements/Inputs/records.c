/* Small functions around switches, loops, calls, stack locals and register variables, each
   independent of the others. */
void a(void); void b(void); void c(void); int g(void);
int v(const char *fmt, ...);
/* The selector is 3, so only b() runs before the break. */
void three(void) { switch (3) { case 1: a(); case 3: b(); break; case 4: c(); } }
void order(int x) { switch (x) { case 3: a(); case 1: b(); default: c(); case 0: a(); } }
int noret(void) { }
int frame(int p) { char buf[6]; int i; v(buf, &i); return p; }
double pair(double d) { register int q, r, s, t; q = r = s = t = 1; return d + q + r + s + t; }
void varcall(const char *s) { v(s); v(s, 1); }
void vararg(int n, ...) { a(); }
void merged(void) { int i; i = 0; while (i < 10) { a(); i++; } }
/* 10 < 5 fails on the first test, so a() is not called. */
void never(void) { int i; for (i = 10; i < 5; i++) a(); }
int regs(void) { int p, q; p = g(); q = g(); return p * q + p + q; }
int zero_frame(int x) { return x + 1; }
void as(void) {
#asm
 nop

 mov r0,r0
#endasm
}
