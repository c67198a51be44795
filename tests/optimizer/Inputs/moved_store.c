/* A byte is incremented and stored, then tested: one branch reads it again, the other must find
   it stored (a rule that moved the store down to the reading branch lost it on the other). */
typedef unsigned char UC;
void put(unsigned x);
UC g = 255;
int a = 1, b = 0;
void f(void) {
  if (++g) {
    if (a) put(1); else b = 2;
  } else {
    g %= 16;
  }
}
int main(void) {
  f();
  put(g);
  g = 3;
  f();
  put(g);
  return g;
}
