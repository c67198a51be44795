/* Deepest stack use measured on the emulator: the stack below its top 256 bytes is filled
   with a pattern, the work runs, and the lowest word changed tells the depth (in words).
   Frames of locals, saved registers and calls through a switch all count. */
int sw(int x) {
  switch (x) { case 0: return 3; case 1: return 5; case 2: return 7; case 3: return 9; default: return 1; }
}
int leaf(int a, int b) { int t[20]; int i; for (i = 0; i < 20; i++) t[i] = a + i * b; return t[3] + t[b & 15]; }
int mid(int n) { int buf[30]; int i, s = 0; for (i = 0; i < 30; i++) buf[i] = sw(i & 3) + n; for (i = 0; i < 30; i++) s += buf[i]; return s + leaf(n, 2); }
int top(int n) { return mid(n) + mid(n + 1); }
int main(void) {
  unsigned *p;
  unsigned *start = (unsigned *)0x20001000;
  unsigned *end = (unsigned *)0x20003f00;
  for (p = start; p < end; p++) *p = 0x5a5aa5a5u;
  top(3);
  for (p = start; p < end && *p == 0x5a5aa5a5u; p++) ;
  return (0x20004000u - (unsigned)p) / 4;
}
