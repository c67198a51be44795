/* A ?: with two constant arms compared with a third constant (also as the test of an if or a
   loop: both arms nonzero) is decided, but its condition's side effects still happen. */
void put(unsigned x);

int gi = 10, gj = 0;

int main(void) {
  if ((gi += 5) ? 3 : 7) put(1); else put(2);
  put(gi);
  if ((gj & (gi *= 2)) ? (short)(-30.0f) : 511) put(3); else put(4);
  put(gi);
  put(((gi -= 1) ? 3 : 7) == 2);
  put(((gi -= 1) ? 3 : 7) != 9);
  put(gi);
  while ((gj++) ? 1 : 2) if (gj > 3) break;
  put(gj);
  put(gj && ((gi++) ? 4 : 5));
  put(gi);
  return 0;
}
