/* Functions whose results depend on the liveness of their locals: stores that may or may not
   be read, calls followed by actions that touch no local, locals of nested blocks that share a
   slot or a register, and more locals than the analysis tracks. */
void put(unsigned x);

int G;
volatile int V;

static int twice(int x) { return x * 2; }
static void bump(void) { G += 5; }

/* the first store is dead, the second is read */
int overwritten(int k) { int x = k + 1; x = k * 3; return x; }

/* y = 0 stays: the right operand of && may not run */
int and_store(int a) { int y = 0; if (a && (y = twice(a)) > 4) return y + 100; return y; }

/* a stored call result nobody reads: the call still runs */
int dropped_call(void) { int x; x = twice(G), bump(); x = 1; return x + G; }

/* after the call comes an action that reads no tracked local: the call is no tail call */
int after_call_global(int n) { int r = n * 7; bump(); G = r + G; return 0; }
int after_call_volatile(void) { bump(); return V; }

/* an outer local dead before the inner block starts may lend its slot */
int nested(int n) {
  int a = n + 2;
  int s = twice(a);
  { int b = s + 1; int c = b * b; s = c - b; }
  { char d = (char)(s & 0x7F); s += d; }
  return s;
}

/* locals of different sizes: a short and a char may use an int's slot */
int mixed(int n) {
  short d = (short)(n * 300);
  int i = n + d;
  { char e = (char)(i * 3); i += e; }
  { short f = (short)(i - 7); i ^= f; }
  return i + d;
}

/* a loop whose variable is read after it and a local set on one path only */
int loops(int n) {
  int i, last = -1, sum = 0;
  for (i = 0; i < n; i++) { int t = i * i; if (t > 10) last = t; sum += t; }
  return sum * 100 + last + i;
}

int many(int n) {
  int a0 = n, a1 = n + 1, a2 = n + 2, a3 = n + 3, a4 = n + 4, a5 = n + 5, a6 = n + 6, a7 = n + 7;
  int a8 = a0 * 2, a9 = a1 * 2, b0 = a2 * 2, b1 = a3 * 2, b2 = a4 * 2, b3 = a5 * 2, b4 = a6 * 2;
  int b5 = a7 * 3, b6 = a8 * 3, b7 = a9 * 3, b8 = b0 * 3, b9 = b1 * 3, c0 = b2 * 3, c1 = b3 * 3;
  int c2 = b4 + 1, c3 = b5 + 1, c4 = b6 + 1, c5 = b7 + 1, c6 = b8 + 1, c7 = b9 + 1, c8 = c0 + 1;
  int c9 = c1 + 1, d0 = c2 - 1, d1 = c3 - 1, d2 = c4 - 1, d3 = c5 - 1, d4 = c6 - 1, d5 = c7 - 1;
  int d6 = c8 ^ 5, d7 = c9 ^ 5, d8 = d0 ^ 5, d9 = d1 ^ 5;
  return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + b0 + b1 + b2 + b3 + b4 + b5 + b6 + b7 +
         b8 + b9 + c0 + c1 + c2 + c3 + c4 + c5 + c6 + c7 + c8 + c9 + d0 + d1 + d2 + d3 + d4 + d5 +
         d6 + d7 + d8 + d9 + d2 * d3;
}

int jumps(int n) {
  int x = 0, y;
  if (n > 2) goto inside;
  y = 5;
  while (x < 20) {
    x += y;
  inside:
    y = n;
    x++;
  }
  return x * 10 + y;
}

int sw(int k) {
  int r = 1, t;
  switch (k) {
    case 0: t = 4; r = t + 1; break;
    case 1: r = 9;
    case 2: t = r * 2; r = t; break;
    default: t = 0;
  }
  return r;
}

/* the register query keeps a register for the most used local of a nested block: the outer
   loop's q stays in the frame, the inner loops' variables share one register (generated
   control-flow program, reduced; the loop in the default case once ran only once) */
int nested_registers(int a) {
  int b = a * 3, c = 7;
  { int q; for (q = 0; q < 6; q++) { switch (c) {
    case 112: { int q; for (q = 0; q < 5; q++) { } } break;
    case 213: break;
    case 236: c = (c << 1) + a; break;
    case 242: b = c - a; break;
    case 266: c = (a << 1) + a; break;
    case 277: case 278: b = (c << 1) + a; break;
    case 334: break;
    default: { int w = 0; do { c = c - b; } while (++w < 3); } } } }
  return a + b * 5 + c;
}

int main(void) {
  G = 3; V = 11;
  put(nested_registers(-10)); put(nested_registers(3)); put(nested_registers(29));
  put(overwritten(4));
  put(and_store(0)); put(and_store(1)); put(and_store(5));
  put(dropped_call());
  put(after_call_global(2)); put(G);
  put(after_call_volatile());
  put(nested(3)); put(nested(40));
  put(mixed(7)); put(mixed(200));
  put(loops(0)); put(loops(6));
  put(many(3));
  put(jumps(1)); put(jumps(5));
  put(sw(0)); put(sw(1)); put(sw(2)); put(sw(3));
  return 0;
}
