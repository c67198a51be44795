/* Calls, conditions and expression forms, each checked against the value host gcc computes;
   main returns 42 when every check holds, else the number of the first that failed. */
struct S { int a, b, c, d; };
struct P { int x, y; };
struct S gs;
int g1, g2, g3, g4, g5, g6, g7, g8;
unsigned uu;
volatile int vcount;
struct P mkp(int x, int y) { struct P p; p.x = x; p.y = y; return p; }
int addp(struct P p) { return p.x * 10 + p.y; }
int deep(void) {
  return ((g1 + g2) * (g3 + g4)) + ((g5 + g6) * (g7 + g8)) - ((g1 * g8) + (g2 * g7)) * ((g3 - g6) + (g4 * g5));
}
int deep2(int p, int q, int r, int s) {
  return (p + q) * (r + s) + (p - q) * (r - s) + (p * r) - (q * s) + ((p + r) * (q + s));
}
int calls_in_args(int v) { return addp(mkp(v, v + 1)) + addp(mkp(2, 3)); }
int sel(int p, int q) { return p > q ? p - q : q - p; }
int ucmp(unsigned p) { return (p > 5u) + (p >= 0x80000000u) * 2; }
int scmp(int p) { return (p > 5) + (p < -3) * 2; }
int regvar(int n) { int r = 0; int i; for (i = 0; i < n; i++) { r = r * 3 + i; r = -r; } return r; }
int cse(int *p, int i) { return p[i] * 3 - p[i]; }
int vread(void) { return vcount + vcount; }
/* Two shared row offsets (ki*60, ji*20) beside the result's register leave too few scratch
   registers for the rest: the statement is made without sharing. */
int a3[2][3][5];
int ki, ji;
int cse3(void) { return a3[ki][ji][2] + a3[ki][ji][ji]; }
void cse3_store(void) { a3[ki][ji][ji + 2] = a3[ki][ji][ji]; }
/* A shared element whose statement's value goes to a register variable: the value is in a
   register, not in the element's memory (it was stored with "ldr r4,r0"). */
unsigned cse_regvar(unsigned short *q, int x) { unsigned p = 0; p = q[1] + (x + q[1]); return p; }
/* The constant right operand of a compare, generated first where registers ran short, stays a
   constant (it was moved to a frame temporary, and the compare named that: "cmp r4,[sp,..]"). */
int step_up(int a) { return a + 1; }
int sc0 = 3, sc_or, sc_a = 1, sc_b, sc_c;
int cmp_saved_constant(void) {
  int l;
  sc_or |= step_up(step_up(0) == (step_up(0) | (step_up(step_up(step_up((l = (0 || step_up(sc_b = sc_a && 4 - 0)) < sc0 != 6) || 15) || 1) || sc_c) && 15))) && 2;
  return l * 10 + sc_or;
}
unsigned cse_regvar_mod(unsigned short *q, short s) {
  unsigned p = 0;
  p = (+q[1]) & (q[3] % (q[1] << (s & 31)));
  return p;
}
int main(void) {
  struct P p;
  g1 = 1; g2 = 2; g3 = 3; g4 = 4; g5 = 5; g6 = 6; g7 = 7; g8 = 8;
  if (deep() != -188) return 101;
  if (deep2(3, 4, 5, 6) != 149) return 102;
  p = mkp(4, 5);
  if (p.x != 4 || p.y != 5) return 103;
  if (calls_in_args(7) != 101) return 104;
  if (sel(3, 9) != 6 || sel(9, 3) != 6) return 105;
  if (ucmp(6) != 1 || ucmp(0x90000000u) != 3 || ucmp(2) != 0) return 106;
  if (scmp(6) != 1 || scmp(-5) != 2 || scmp(0) != 0) return 107;
  if (regvar(4) != -6) return 108;
  {
    int arr[4];
    arr[0] = 1; arr[1] = 2; arr[2] = 5; arr[3] = 7;
    if (cse(arr, 2) != 10) return 109;
  }
  vcount = 4;
  if (vread() != 8) return 110;
  gs.a = 1;
  gs.d = gs.a + 3;
  if (gs.d != 4) return 111;
  {
    int i, j, k;
    for (i = 0; i < 2; i++)
      for (j = 0; j < 3; j++)
        for (k = 0; k < 5; k++) a3[i][j][k] = i * 100 + j * 10 + k;
    ki = 1; ji = 1;
    if (cse3() != 223) return 112;
    cse3_store();
    if (a3[1][1][3] != 111 || a3[1][1][2] != 112) return 113;
  }
  {
    unsigned short q[4];
    q[0] = 3; q[1] = 5; q[2] = 9; q[3] = 1000;
    if (cse_regvar(q, 7) != 17) return 114;
    if (cse_regvar_mod(q, 1) != 0) return 115;
    q[1] = 7;
    if (cse_regvar_mod(q, 2) != 4) return 116;
  }
  if (cmp_saved_constant() != 11) return 117;
  return 42;
}
