/* Locals that nothing reads, initialized or assigned by calls of inline functions: the value's
   effects stay (a step, a store, a call inside the body), the local gets no storage and nothing
   names it. Built by the host's gcc as well: both must print the same lines. */
void put(unsigned x);
#ifdef __GNUC__
#define INLINE static inline
#else
#define INLINE static @inline
#endif

int calls;
int note(int v) { calls += v; return v; }

INLINE int get(int *p) { return p[0]; }
INLINE int bump(int *p) { return ++p[0]; }
INLINE int pick(int *p) { if (p[0] > 5) return p[1]; return get(p) + note(1); }
INLINE char narrow(int *p) { p[2] = 300; return (char)p[2]; }
INLINE int loop_sum(int *p, int n) {
  int s = 0;
  while (n-- > 0) s += p[n];
  return s;
}

int plain(int *p) { int unused = get(p); return p[2]; }
int stepped(int *p) { int unused = bump(p); return p[0]; }
int branches(int *p) { int unused = pick(p), also = pick(p + 1); return p[2] + calls; }
int assigned(int *p) { int unused; unused = bump(p); unused = bump(p); return p[0]; }
int narrowed(int *p) { char unused = narrow(p); return p[2]; }
int in_block(int *p, int k) {
  if (k) {
    int unused = loop_sum(p, 3);
    short other = (short)bump(p);
  }
  return p[0] + k;
}

int main(void) {
  int a[4] = {3, 20, 30, 40};
  put((unsigned)plain(a));
  put((unsigned)stepped(a));
  put((unsigned)branches(a));
  put((unsigned)assigned(a));
  put((unsigned)narrowed(a));
  put((unsigned)in_block(a, 1) + (unsigned)in_block(a, 0));
  put((unsigned)calls);
  return 0;
}
