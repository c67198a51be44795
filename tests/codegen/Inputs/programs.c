/* Frames and layout on the emulated Cortex-M0: switch dispatch of every kind, shared returns,
   five arguments, register variables across calls, and a leaf whose loop is longer than a
   short branch can reach. main returns a checksum that host gcc must compute alike. */
#define S4(x) x x x x
#define S256(x) S4(S4(S4(S4(x))))

int sw(int x) {
  switch (x) {
  case 0: return 10; case 1: return 11; case 2: return 12; case 3: return 13;
  case 4: return 14; case 5: return 15; case 6: return 16; case 7: return 17;
  case 100: return 5; case 1000: case 1001: case 1002: return 6;
  case -7: return 8;
  default: return -1;
  }
}

int sparse(unsigned x) {
  switch (x) {
  case 3: case 4: case 5: return 1;
  case 70000: return 2;
  case 4000000000u: return 3;
  }
  return 0;
}

int five(int a, int b, int c, int d, int e) { return a + 2 * b + 3 * c + 4 * d + 5 * e; }

int keep(int n) {
  register int a = n, b = n * 2, c = n * 3, d = n * 4;
  int i;
  for (i = 0; i < 3; i++) {
    a += sw(i) * c;
    b ^= sw(i + 1) + d;
  }
  return a + b + c + d;
}

/* Longer than b can reach: the loop's branches are far and lr is saved in a leaf. */
int big(int n) {
  int a = 1, i;
  for (i = 0; i < n; i++) {
    S256(a = a * 3 + i; a ^= a >> 3;)
  }
  return a;
}

int main(void) {
  int r = 0, i;
  for (i = -8; i < 10; i++) r = r * 7 + sw(i);
  r = r * 7 + sw(100) + sw(1001) + sw(50) + sw(-7);
  r = r * 5 + sparse(4) + sparse(70000) + sparse(4000000000u) + sparse(6);
  r = r * 3 + five(1, 2, 3, 4, 5);
  r = r * 3 + keep(5);
  r = r * 3 + big(3);
  return (r ^ (r >> 8) ^ (r >> 16) ^ (r >> 24)) & 0xff;
}
