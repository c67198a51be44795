/* Offsets past the immediate range, increments as values, structure values of ?:, narrowing
   stores, shifts, logical values and compound assignments through a pointer; 42 when all hold. */
struct B { int pad[75]; int far; int pad2[10]; };
struct B gb;
struct P { int x, y; };
struct P pa, pb;
float fabs(float);
int x, y;
unsigned char uc;
signed char sc;
int offs(struct B *p) { return p->far + gb.pad[50]; }
int post(int *p) { int v = (*p)++; return v * 10 + *p; }
int pre(int *p) { return ++*p; }
int chooses(int c) { struct P r; r = c ? pa : pb; return r.x * 10 + r.y; }
int casts(int v) { uc = v; sc = v; return uc + sc; }
int shifts(int v, unsigned u) { return (v >> 2) + (int)(u >> 28) + (v << 3); }
int logic(int a, int b) { return (a && b) + (a || b) * 2 + !a * 4; }
int compound(int *p, int v) { *p += v; *p <<= 2; *p ^= 3; *p |= 0x100; *p &= ~1; *p -= 7; return *p; }
int main(void) {
  int t = 5;
  gb.far = 7; gb.pad[50] = 3;
  if (offs(&gb) != 10) return 101;
  if (post(&t) != 56 || t != 6) return 102;
  if (pre(&t) != 7) return 103;
  pa.x = 1; pa.y = 2; pb.x = 3; pb.y = 4;
  if (chooses(1) != 12 || chooses(0) != 34) return 104;
  if (casts(0x1ff) != 255 - 1) return 105;
  if (shifts(-20, 0xF0000000u) != -5 + 15 - 160) return 106;
  if (logic(1, 0) != 2 || logic(0, 0) != 4 || logic(2, 3) != 3) return 108;
  t = 1;
  if (compound(&t, 2) != 0x107) return 109;
  return 42;
}
