/* Structures of 128 bytes and more passed by value, with int arguments after them on the
   stack: the callee must see every argument, and the caller's copies must land in place. */
void put(unsigned x);

#define BIG(N) \
  struct big##N { char b[N]; }; \
  unsigned take##N(int a, struct big##N s, int x, int y, int z) \
  { \
    unsigned h = (unsigned)a; \
    int i; \
    for (i = 0; i < N; i++) h = h * 31u + (unsigned char)s.b[i]; \
    put(h); put((unsigned)x); put((unsigned)y); put((unsigned)z); \
    return h ^ (unsigned)(x + y + z); \
  } \
  void call##N(void) \
  { \
    struct big##N s; \
    int i; \
    for (i = 0; i < N; i++) s.b[i] = (char)(i * 7 + N); \
    put(take##N(N, s, N + 1, -N, 0x5A5A0000 + N)); \
  }

BIG(128)
BIG(129)
BIG(130)
BIG(256)
BIG(1021)
BIG(1024)
BIG(1030)

int main(void)
{
  call128(); call129(); call130(); call256(); call1021(); call1024(); call1030();
  return 0;
}
