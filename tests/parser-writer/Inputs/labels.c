/* Tries labels in an inline function, a goto loop and a switch; f(3) returns 2. */
int k;
@inline int twice(int x) { int r; r = x + x; out: return r; }
int f(int n)
{
  int i = 0;
again:
  i++;
  if (i < n) goto again;
  switch (n) { case 1: one: i = twice(n); break; default: i = 2; }
done:
  return i;
after:
  k = 3;
  return 0;
}
int main(void) { k = f(3); for (;;); return 0; }
