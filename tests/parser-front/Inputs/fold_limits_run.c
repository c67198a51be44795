/* Folding at the ends of the 32-bit range: the values wrap as the target's arithmetic does
   (INT_MIN / -1 gives INT_MIN and INT_MIN % -1 gives 0, as the runtime's division does), and a
   modulus of INT_MIN on an unsigned target keeps the low 31 bits. */
void put(unsigned x);

unsigned g = 0xFFFFFFF5u, g2 = 0x80000001u;
int h = -7, k = -2147483647 - 1;

int main(void) {
  int x;
  unsigned u;
  g %= -2147483648;
  put(g);
  g2 %= -2147483647 - 1;
  put(g2);
  h %= -2147483647 - 1;
  put(h);
  k %= -2147483647 - 1;
  put(k);
  put(-2147483647 - 1);
  put((-2147483647 - 1) / -1);
  put((-2147483647 - 1) % -1);
  put(-(-2147483647 - 1));
  put((-2147483647 - 1) * -1);
  put(2147483647 + 1);
  put(-2147483647 - 2);
  put(65536 * 65536);
  put(2147483647 * 2);
  put((-2147483647 - 1) - 1);
  x = -2147483647 - 1;
  x *= -1;
  put(x);
  x = 2147483647;
  x += 1;
  put(x);
  x -= 1;
  put(x);
  u = 0x80000000u;
  u /= -1;
  put(u);
  u = 0x80000000u;
  u %= -2147483647 - 1;
  put(u);
  return 0;
}
