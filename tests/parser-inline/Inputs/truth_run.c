/* An expanded right side of && or || gives its truth value, whatever its type: a double 0.5
   is true, as is a pointer; the value of the whole expression is 0 or 1. */
void put(unsigned x);

#ifdef __GNUC__
#define INLINE static inline
#else
#define INLINE @inline
#endif

int g;
INLINE double half(void) { return 0.5; }
INLINE int *where(void) { return &g; }
INLINE int nine(void) { return 9; }

int main(void) {
  int x = 3;
  put((x < 100 && half()) + 10);
  put((x > 100 || half()) + 20);
  if (x && half()) put(1); else put(0);
  put((x && where()) + 30);
  put((x && nine()) + 40);
  put((x > 5 || nine()) + 50);
  return 0;
}
