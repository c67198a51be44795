/* Loops, locals whose address is taken, stores through pointers and repeated loads: the code
   the label-level and load/store rules rewrite. Host gcc gives 101. */
struct S { int a; int b; };
int arr[16];
int g;
static int alias_store(void) { struct S s; struct S *q; s.b = 1; q = &s; q->b = 2; return s.b; }
static int sum(int n) { int i, s = 0; for (i = 0; i < n; i++) s += arr[i]; return s; }
static int loop_store(int n) { int i; int t = 0; for (i = 0; i < n; i++) { t += i * 3; g = t; } return g; }
static int pick(int a, int b) { int x; if (a > b) x = a * 2 + 1; else x = b * 2 + 1; return x; }
static int walk(int *p, int n) { int s = 0; while (n--) { s += *p++; } return s; }
static int twice(int *p) { int a = p[1]; arr[0] = 7; return a + p[1]; }
static unsigned char bytes[8];
static int bsum(void) { int i, s = 0; for (i = 0; i < 8; i++) { bytes[i] = (unsigned char)(i * 37); s += bytes[i]; } return s; }
int main(void) {
  int i, r = 0;
  for (i = 0; i < 16; i++) arr[i] = i * i - 5;
  r += alias_store() * 1000;
  r += sum(10);
  r += loop_store(7);
  r += pick(3, 9) + pick(9, 3);
  r += walk(arr + 2, 5);
  r += twice(arr);
  r += bsum();
  return r & 0x7f;
}
