/* Inline functions whose address is taken only after their bodies were read: each is written
   once, as the function its body defines, so that the pointers have something to call, while
   its calls are still expanded. Each line printed is what the host's gcc build prints. */
void put(unsigned x);

#ifdef __GNUC__
#define INLINE static inline
#define EXTERN_INLINE
#else
#define INLINE static @inline
#define EXTERN_INLINE @inline
#endif

int g = 5;
INLINE int add1(int a) { return a + 1; }
INLINE int dbl(int a) { return a * 2 + g; }
INLINE int neg(int a) { return -a; }
EXTERN_INLINE int sub3(int a) { return a - 3; }   /* with linkage: a public function */
INLINE int never_taken(int a) { return a * 7; }   /* only called: no function is written */

/* a table of pointers initialised after the bodies, dbl named twice */
int (*const table[])(int) = { add1, dbl, neg, sub3, dbl };
/* the address in a static initializer of a block */
int through_static(int v) { static int (*fp)(int) = neg; return fp(v); }

int apply(int (*fp)(int), int v) { return fp(v) + 1; }
/* an address taken inside another function, with & and without */
int taken_inside(int v) { return apply(&add1, v) * 100 + apply(sub3, v); }

/* its own address taken in its body: it calls itself through the pointer */
INLINE int sum_down(int n);
int (*sum_pointer)(int);
INLINE int sum_down(int n) { sum_pointer = sum_down; return n <= 0 ? 0 : n + sum_pointer(n - 1); }

/* addresses taken only inside the bodies of other inline functions: tripled's when a call of
   pick is expanded, inner's when the function written for outer is read at the unit's end */
INLINE int tripled(int a) { return a * 3; }
int (*picked)(int);
INLINE int pick(int which, int v) { picked = which ? tripled : add1; return picked(v); }
INLINE int inner(int a) { return a * 5; }
INLINE int outer(int v) { return apply(inner, v) * 2; }
int (*outer_pointer)(int) = outer;

int main(void) {
  int i;
  for (i = 0; i < 5; i++) put(table[i](10 + i));
  put(through_static(9));
  put(taken_inside(4));
  put(sum_down(10));
  put(sum_pointer(4));
  put(add1(1) + dbl(2) + never_taken(3));  /* calls: expanded */
  put(pick(1, 7) * 100 + pick(0, g));
  put(outer_pointer(7));
  return 0;
}
