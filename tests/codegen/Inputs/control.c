/* Control flow the layout must keep: fall-through cases, nested switches, loops with break,
   continue and goto out of them, do-while, a label after a return. */
int g;
int classify(int x) {
  int r = 0;
  switch (x & 7) {
  case 0: r = 1;
  case 1: r += 2; break;
  case 2: { int k; for (k = 0; k < 3; k++) { if (k == x) continue; r += k; } } break;
  case 3: switch (x >> 3) { case 0: r = 30; break; case 1: r = 31; break; default: r = 39; } break;
  case 5: do { r += 5; x -= 16; } while (x > 0); break;
  default: if (x > 100) goto big; r = -1; break;
  }
  return r;
big:
  return 1000;
}
int loops(int n) {
  int i, j, s = 0;
  for (i = 0; i < n; i++) {
    if (i == 7) break;
    for (j = 0; j < i; j++) {
      if (((i + j) & 3) == 0) continue;
      s += i * j;
      if (s > 200) goto out;
    }
  }
out:
  while (n-- > 0) { if (n & 1) continue; s++; }
  return s;
}
int main(void) {
  int r = 0, i;
  for (i = -3; i < 130; i += 7) r = r * 31 + classify(i);
  r = r * 31 + loops(5) + loops(12) + loops(0);
  g = r;
  return (r ^ (r >> 8) ^ (r >> 16) ^ (r >> 24)) & 0xff;
}
