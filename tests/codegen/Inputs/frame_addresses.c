/* Addresses of frame objects at odd offsets below the frame top (fields of small structures,
   char array elements), taken in frames below and beyond the reach of movs, while values are
   pushed on the stack around them, and structures passed on the stack after other arguments
   and read back at odd offsets in the callee. Each result is printed for a comparison with
   host gcc. */
void put_text(const char *text);

struct S3 { char a, b, c; };
struct S5 { char a; short b; char c; };
struct Big { int w[40]; };

struct Big big;
struct S3 g3 = {7, 8, 9};

int get(const char *p) { return p[0] * 3 + 1; }
int get2(const char *p, int k) { return p[0] * k - p[1]; }
void set(char *p, int v) { *p = (char)v; }

/* A small frame: every address has the short form. */
int small_frame(int k)
{
  struct S3 s;
  struct S5 t;
  char buf[7];
  int i;
  s.a = (char)k; s.b = (char)(k + 1); s.c = (char)(k + 2);
  t.a = 9; t.b = (short)(k * 100); t.c = (char)(k - 5);
  for (i = 0; i < 7; i++) buf[i] = (char)(i * k);
  set(&buf[5], 77);
  set(&s.c, get(&t.c));
  /* the address of buf[3] is taken while the result of get(&s.b) waits on the stack */
  return get(&s.b) + get2(&buf[3], get(&s.a) + get(&t.c)) * 5 + buf[5] + s.c + t.b;
}

/* A frame of 300 bytes: the addresses near its top are beyond movs. */
int mid_frame(int k)
{
  char pad[290];
  struct S3 s;
  char tail[5];
  int i;
  for (i = 0; i < 290; i++) pad[i] = (char)i;
  s.a = (char)k; s.b = (char)(k * 2); s.c = (char)(k * 3);
  for (i = 0; i < 5; i++) tail[i] = (char)(k + i);
  set(&tail[3], get(&pad[289]) + get(&s.b));
  return get2(&s.c, get(&tail[1]) + get2(&pad[1], get(&tail[3]))) + tail[3] + pad[7];
}

/* A frame of 1200 bytes: an odd slot past the reach of [sp,#imm], with pushes around it. */
int far_frame(int k)
{
  char pad[1190];
  struct S3 u;
  int i;
  for (i = 0; i < 1190; i++) pad[i] = (char)(i + k);
  u.a = (char)k; u.b = (char)(k * 7); u.c = (char)(k ^ 3);
  return get(&u.c) * 2 + get2(&pad[1187], get(&u.a) + get2(&u.b, get(&pad[17]))) + u.b;
}

/* Structures after other arguments: all on the stack, their fields at odd offsets there. */
int after_int(int k, struct S3 s, struct S5 t, int j) { return k + s.b * 3 + s.c - t.a + t.c * 7 + t.b + j; }
int after_big(struct Big b, struct S3 s, char c, struct S5 t) { return b.w[39] + s.c * 11 + c + t.c - t.b; }
/* Packed as the callee lays its parameters out: t at 0, s right after its 6 bytes at 6; then
   3-byte structures at 0 and 3, a 6-byte one at 6 (aligned for its short) and an int at 12. */
int after_two(struct S5 t, struct S3 s) { return get(&s.b) + get(&t.c) + s.c; }
int packed(struct S3 a, struct S3 b, struct S5 c, int k) { return a.c * 1000 + b.a * 100 + b.c * 10 + c.a + c.b * 7 + k; }

#include "put_hex.h"

int main(void)
{
  struct S3 s;
  struct S5 t;
  s.a = 1; s.b = 2; s.c = 3;
  t.a = 4; t.b = -300; t.c = 6;
  big.w[39] = 1000;
  put_hex("small_frame", small_frame(3));
  put_hex("mid_frame", mid_frame(5));
  put_hex("far_frame", far_frame(7));
  put_hex("after_int", after_int(10, s, t, 20));
  put_hex("after_big", after_big(big, s, 'x', t));
  put_hex("after_two", after_two(t, s));
  put_hex("packed", packed(s, g3, t, 12345));
  return 0;
}
