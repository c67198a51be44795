/* Calls through every spelling of a function: `*g` of a function is the function again, so
   `(*g)()`, `(**g)()` and `(*&g)()` call it as `g()` does, and `*g` as a value is its address.
   Built by the host's gcc as well: both must print the same lines. */
void put(unsigned x);
#ifdef __GNUC__
#define INLINE static inline
#else
#define INLINE static @inline
#endif

int inc(int x) { return x + 1; }
int twice(int x) { return 2 * x; }
static int sub7(int x) { return x - 7; }
INLINE int sq(int x) { return x * x; }

typedef int (*fn)(int);
fn fp = twice;
fn table[4] = {inc, twice, sub7, inc};
struct ops { fn f; int k; } op = {sub7, 40};

int apply(fn p, int x) { return (*p)(x) + (**p)(x + 1) + p(x + 2); }

/* the function pointers in memory, called twice in one expression (the second call makes the
   first one be generated again) */
int from_table(fn *pp, int x) { return (*pp)(x) + 5 * (**pp)(x + 1) + pp[1](x) * (*pp[2])(x); }

int main(void) {
  fn q = *inc;
  fn r = **twice;
  fn s = &*sub7;
  struct ops *po = &op;
  int i;
  put((*inc)(3));
  put((**inc)(4));
  put((***twice)(5));
  put((*&inc)(6));
  put((&inc)(7));
  put((*sub7)(20));
  put((*sq)(9));
  put((*fp)(11));
  put((**fp)(12));
  put(q(1) + r(2) + s(30));
  put(q == inc && r == twice && s == sub7 && *inc == inc);
  for (i = 0; i < 3; i++) put((*table[i])(100) + (**(table + i))(1));
  put((*op.f)(op.k) + (*po->f)(1));
  put(apply(*twice, 10) + apply(&inc, 10) + apply(*&*sub7, 10));
  put(from_table(table, 50) + from_table(table + 1, 9));
  return 0;
}
