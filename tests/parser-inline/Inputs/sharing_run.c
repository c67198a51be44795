/* Many short-lived locals in nested blocks: those whose lives never overlap share a register
   or a frame slot. Each result is what the host's gcc build prints, with sharing and without
   it (-ns), in registers and in the frame only (-a 7). */
void put(unsigned x);

int G;
int id(int v) { return v; }

int chain(int n) {
  int a = id(n) + 1;
  int s = id(a) * 2;
  { int b = s + 3; s = id(b) - a; }
  { short c = (short)(s * 5); s += c; }
  { char d = (char)(s & 0x3F); { int e = d * 3; s -= e; } }
  { unsigned char u = (unsigned char)n; s ^= u; }
  return s;
}

/* an outer local still read after the block keeps its place */
int live_across(int n) {
  int keep = n * 7;
  int t = id(n);
  { int inner = t + 1; t = inner * inner; }
  return keep + t;
}

/* locals whose address is taken never share */
void set(int *p, int v) { *p = v; }
int addressed(int n) {
  int a = n;
  int r = a + 1;
  { int b; set(&b, r * 2); r += b; }
  { int c; set(&c, r + 5); r -= c; }
  return r + a;
}

/* a loop: a local set before the loop and read in every round keeps its place */
int looped(int n) {
  int base = id(n);
  int sum = 0, i;
  for (i = 0; i < 5; i++) { int sq = i * i; { int cube = sq * i; sum += cube + base; } }
  { int tail = sum / 3; sum -= tail; }
  return sum;
}

/* a goto into a block, and a switch whose cases read block locals */
int jumps(int n) {
  int r = id(n);
  if (r > 3) goto inside;
  { int x = r * 4; r += x;
  inside:
    x = r + 1; r = x * 2; }
  switch (n & 3) {
    case 0: { int a = n + 1; r += a; break; }
    case 1: { int b = n + 2; r -= b; }
    default: { int c = n * 3; r ^= c; }
  }
  return r;
}

int many(int n) {
  int r = 0;
  { int a0 = n + 1; r += a0; } { int a1 = n + 2; r += a1 * 3; } { int a2 = n + 3; r ^= a2; }
  { int a3 = id(n) + 4; { int a4 = a3 * a3; r += a4; } } { short a5 = (short)(r - 9); r += a5; }
  { char a6 = (char)r; { char a7 = (char)(a6 + 1); r += a7; } } { int a8 = r >> 2; r -= a8; }
  { unsigned a9 = (unsigned)r * 3u; r = (int)(a9 >> 1); }
  return r;
}

int main(void) {
  int i;
  for (i = 0; i < 6; i++) {
    put(chain(i));
    put(live_across(i));
    put(addressed(i));
    put(looped(i));
    put(jumps(i));
    put(many(i));
  }
  return 0;
}
