/* Picks by d's low bit; main's call takes v[0] and returns 3. */
int k;
FRAME int f(int a, int b, int c, int d, int e)
{
  int v[3];
  int t;
  v[0] = a; v[1] = b + e; v[2] = c;
  t = v[d & 1] * 2;
  k = t;
  return t + a;
}
int main(void) { k = f(1, 2, 3, 4, 5); for (;;); return 0; }
