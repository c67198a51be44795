/* A function pointer held in one register and copied to another just before the call: the
   optimizer calls through the first and must still pass the constant argument. */
void put(unsigned x);
int g;
#ifdef __GNUC__
#define INLINE static inline
#else
#define INLINE static @inline
#endif
static int tripled(int x) { return 3 * x; }
INLINE int pick(int v) { int (*fp)(int); fp = tripled; g = 1; return fp(v); }
int main(void) {
  put(pick(7));
  put(pick(g + 1));
  return 0;
}
