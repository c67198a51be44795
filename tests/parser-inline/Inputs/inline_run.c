/* Calls of inline functions, each printing what the host's gcc build of the same source
   prints: parameters bound or replaced, returns from the middle of a body, values used in
   tests, loops and conditions, chains of inline functions, and the faults an expansion must
   not make. */
void put(unsigned x);

#ifdef __GNUC__
#define INLINE static inline
#else
#define INLINE @inline
#endif

int g;
int k = 40;           /* a file-scope k: the expanded body reads this one, never the caller's */
volatile int vol = 3;
int calls;

int counted(int v) { calls++; return v; }

/* the body's structure tag is the file-scope one, not a caller's block tag of the same name */
struct tagged { int a; int b; };
INLINE int tag_size(void) { struct tagged x; x.a = 3; x.b = 4; return sizeof(x) * 100 + x.a + x.b; }
int tag_caller(void) { struct tagged { char c[10]; } mine; mine.c[0] = 1; return tag_size() + mine.c[0]; }

INLINE int sq(int a) { return a * a; }
INLINE int old_g(int a) { g = 5; return a; }          /* the body changes g after the call */
INLINE int seven(int a) { return 7; }                 /* its parameter is never read */
INLINE int absolute(int a) { if (a < 0) return -a; return a; }
INLINE int read_k(void) { return k; }
INLINE void bump(int *p) { (*p)++; }
INLINE int add3(int a, int b, int c) { int t = a + b; return t + c; }
INLINE int quad(int a) { return sq(a) + sq(a + 1); }  /* a chain: calls of other inline ones */
INLINE int twice_arg(int a) { a = a * 2; return a; }  /* assigns its parameter */
INLINE char narrow(char c) { return c; }
INLINE unsigned char first_byte(unsigned v) { return (unsigned char)v; }
INLINE int count_to(int n) { int i, s = 0; for (i = 0; i < n; i++) { if (i == 2) continue; s += i; } return s; }
INLINE int pick(int c, int a, int b) { switch (c) { case 0: return a; case 1: return b; } return -1; }
INLINE int with_label(int n) { int r = 0; again: r += n; if (--n > 0) goto again; return r; }
INLINE struct pt { int x, y; } make_pt(int x, int y) { struct pt p; p.x = x; p.y = y; return p; }
INLINE int vol_read(void) { return vol; }
INLINE int effects(int a, int b) { return b; }

int main(void) {
  int x = 3, y, i = 0, k = 5, n;
  struct pt p;

  y = sq(x + 1); put(y);                            /* 16 */
  put(tag_caller());
  put(sq(3) + 1);                                   /* 10 */
  g = 2; put(old_g(g)); put(g);                     /* the old g: 2, then 5 */
  put(seven(i++)); put(i);                          /* i++ still happens */
  put(seven(counted(4))); put(calls);               /* the call still happens */
  put(read_k() + k);                                /* 40 + 5 */
  put(absolute(-4) + absolute(5));
  bump(&k); put(k);
  put(add3(1, x, sq(x)));
  put(quad(x));
  put(twice_arg(x)); put(x);
  put(narrow(300) & 0xFF);
  put(first_byte(0x12345678u));
  put(count_to(6));
  put(pick(0, 11, 12) * 100 + pick(1, 11, 12) + pick(2, 11, 12));
  put(with_label(4));
  p = make_pt(7, 8); put(p.x * 10 + p.y);
  put(vol_read() + vol_read());
  put(effects(counted(9), i));
  put(i);

  /* values in tests and conditions */
  if (x && sq(x) > 4) put(1); else put(0);
  if (x > 100 && sq(x)) put(1); else put(0);
  put(x > 1 ? sq(x) : absolute(-x));
  put(x > 10 ? sq(x) : absolute(-x));
  n = (x < 10 && sq(x)) + (x > 10 || sq(0)) + (x < 10 || sq(x));
  put(n);
  y = (x = 4, sq(x)); put(y);

  /* loop tests and steps with expansions */
  i = 0; while (sq(i) < 50) i++; put(i);
  n = 0; for (i = 0; i < absolute(-6); i += absolute(-1)) { if (i == 2) continue; n += i; } put(n);
  n = 0; i = 0; do { i++; if (i == 3) continue; n += sq(i); } while (absolute(i) < 6); put(n);
  n = 0; for (i = 0, y = 0; i < 10; i += sq(2) - 2) { if (i == 4) continue; if (i > 7) break; n += i; } put(n);

  /* two statements that share a temporary, and a temporary inside a loop */
  y = sq(x) + 1; n = sq(x + 1) + 2; put(y * 1000 + n);
  n = 0; for (i = 0; i < 4; i++) n += sq(i) + absolute(-i); put(n);
  return 0;
}
