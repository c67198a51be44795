/* Functions of every frame shape, each called through the call checker: register variables
   live across calls, frames past 2 KB in leaves and callers, structure arguments and results,
   variadic calls, doubles in register pairs, calls through pointers, recursion, stack
   arguments after structures. Each result is printed, for a comparison with host gcc. */
void put_text(const char *text);

struct Small { char c; short s; };
struct Pair { int a, b; };
struct Big { int w[40]; };
struct Huge { int w[600]; };

struct Huge huge_global;

int regs(int n)
{
  register int a = n, b = n + 1, c = n * 3, d = n ^ 5;
  int i;
  for (i = 0; i < 4; i++) { a += b * c; b ^= d + i; c -= a >> 2; d += c; }
  return a + b + c + d;
}

int regs_calling(int n)
{
  register int a = n, b = n * 7, c = n - 3, d = n | 9;
  a += regs(b);
  b += regs(c);
  c += regs(d) + regs(a);
  return a ^ b ^ c ^ d;
}

/* A leaf whose frame passes 2 KB, with all four argument registers in use. */
int leaf_big(int a, int b, int c, int d)
{
  char buf[3000];
  int i, s = 0;
  for (i = 0; i < 3000; i++) buf[i] = (char)(i * a + b);
  for (i = 0; i < 3000; i += c) s += buf[i];
  return s + d;
}

int caller_big(int a, int b)
{
  int w[700];
  int i;
  for (i = 0; i < 700; i++) w[i] = i + a;
  return leaf_big(w[699], b, 7, w[3]) + regs(w[10]);
}

int by_value(struct Small s, struct Pair p, struct Big b, int tail)
{
  return s.c + s.s * 3 + p.a - p.b + b.w[0] + b.w[39] + tail;
}

int by_huge(int k, struct Huge h, int tail)
{
  return k + h.w[0] + h.w[599] + tail;
}

struct Pair make_pair(int a, int b)
{
  struct Pair p;
  p.a = a * 2;
  p.b = b - a;
  return p;
}

struct Big make_big(int seed)
{
  struct Big b;
  int i;
  for (i = 0; i < 40; i++) b.w[i] = seed + i;
  return b;
}

/* A small frame whose structure s the result's temporary pushes beyond the reach of movs. */
int above_result(int k)
{
  struct Small s;
  struct Pair q[20];
  s.c = (char)k;
  s.s = (short)(k * 3);
  q[19].a = make_big(k).w[39];
  return s.c + s.s + q[19].a;
}

int six(int a, int b, int c, int d, int e, int f) { return a - b + c * d - e + f * 2; }

/* Every argument of a variadic call goes on the stack; only the first is read (host gcc has
   no way to read the others without the library's macros). */
int vsum(int n, ...) { return n * 3 + 1; }

double dmix(int a, double d, int b) { return d * a + b; }

int (*pointers[2])(int) = {regs, 0};

int depth(int n) { return n <= 0 ? 1 : depth(n - 1) + regs(n); }

#include "put_hex.h"

int main(void)
{
  struct Small s;
  struct Pair p;
  struct Big b;
  int i;
  s.c = 3;
  s.s = -4;
  put_hex("regs", regs(5));
  put_hex("regs_calling", regs_calling(9));
  put_hex("leaf_big", leaf_big(3, 1, 5, 2));
  put_hex("caller_big", caller_big(2, 8));
  p = make_pair(10, 3);
  put_hex("make_pair", p.a * 100 + p.b);
  b = make_big(77);
  put_hex("make_big", b.w[0] + b.w[39]);
  put_hex("above_result", above_result(21));
  put_hex("by_value", by_value(s, p, b, 17));
  for (i = 0; i < 600; i++) huge_global.w[i] = i * 3;
  put_hex("by_huge", by_huge(1, huge_global, 2));
  put_hex("six", six(1, 2, 3, 4, 5, 6));
  put_hex("vsum", vsum(4, 10, 20, 30, 40));
  put_hex("dmix", (int)dmix(3, 2.5, 4));
  put_hex("pointer", pointers[0](7));
  put_hex("depth", depth(6));
  return 0;
}
