/* Frames from 600 bytes to 1 MiB: each function fills its array, reads it back near and far
   from sp, calls through the frame and returns a value that host gcc must agree with. A probe
   records the lowest stack address reached, and the stack pointer seen before and after the
   calls must be the same (a frame freed by the wrong amount moves it). */
void put_text(const char *text);

unsigned int lowest = 0xFFFFFFFFu;

unsigned int probe(unsigned int v)
{
  unsigned int here = 0;
  unsigned int *p = &here;
  if ((unsigned int)p < lowest) lowest = (unsigned int)p;
  return v * 2654435761u + 1u;
}

unsigned int stack_here(void)
{
  unsigned int here = 0;
  unsigned int *p = &here;
  return (unsigned int)p;
}

/* r0-r3 all bring arguments: nothing is free to load a large size into before the body. */
unsigned int f600(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
  unsigned char buf[600];
  unsigned int i, s = 0;
  for (i = 0; i < 600; i++) buf[i] = (unsigned char)(i * a + b);
  for (i = 0; i < 600; i += 7) s = s * 31u + buf[i];
  return probe(s + buf[599] + c) ^ d;
}

unsigned int f2044(unsigned int a, unsigned int b)
{
  unsigned int w[511];
  unsigned int i;
  for (i = 0; i < 511; i++) w[i] = i * a;
  return probe(w[0] + w[255] + w[510]) + b;
}

unsigned int f2048(unsigned int a)
{
  unsigned int w[512];
  unsigned int i, s = 0;
  for (i = 0; i < 512; i++) w[i] = i ^ a;
  for (i = 0; i < 512; i += 5) s += w[i];
  return probe(s + w[511]);
}

unsigned int f64k(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
  unsigned int w[16385];
  unsigned int i, s = 0;
  for (i = 0; i < 16385; i++) w[i] = i * a + b;
  for (i = 0; i < 16385; i += 97) s = s * 33u + w[i];
  return probe(s ^ w[16384] ^ w[0]) + c * d;
}

/* The result comes back in r0 and r1 across the epilogue. */
double f64k_double(unsigned int a)
{
  unsigned int w[16385];
  unsigned int i;
  for (i = 0; i < 16385; i++) w[i] = i + a;
  return (double)probe(w[16384] + w[1]);
}

unsigned int f1m(unsigned int a)
{
  unsigned char b[1048576];
  unsigned int i, s = 0;
  for (i = 0; i < 1048576; i += 4096) b[i] = (unsigned char)(i >> 12);
  b[1048575] = (unsigned char)a;
  for (i = 0; i < 1048576; i += 4096) s = s * 3u + b[i];
  return probe(s + b[1048575]);
}

#include "put_hex.h"

int main(void)
{
  unsigned int before = stack_here(), after;
  double d;
  put_hex("f600", f600(3u, 5u, 7u, 11u));
  put_hex("f2044", f2044(9u, 4u));
  put_hex("f2048", f2048(0x55u));
  put_hex("f64k", f64k(13u, 17u, 19u, 23u));
  d = f64k_double(29u);
  put_hex("f64k_double", (unsigned int)(d / 4.0));
  put_hex("f1m", f1m(31u));
  after = stack_here();
  put_hex("balanced", before == after);
  /* not compared with the host: the deepest use on the emulator */
  put_hex("depth", 0x20200000u - lowest);
  return 0;
}
