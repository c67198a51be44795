/* Structure arguments of 2 KB, 4 KB and 70 KB with int arguments before and after them, a
   4 KB structure result, and calls that pass such structures on from their own parameters:
   the argument areas are made and freed through a register. A probe records the lowest stack
   address reached, and the stack pointer seen before and after the calls must be the same. */
void put_text(const char *text);

struct A2 { unsigned int w[512]; };
struct A4 { unsigned int w[1024]; };
struct A70 { unsigned char b[70000]; };

struct A2 g2;
struct A4 g4;
struct A70 g70;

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

unsigned int take2(unsigned int a, struct A2 s, unsigned int b)
{
  return probe(a + s.w[0] * 3u + s.w[255] + s.w[511] * 7u) ^ b;
}

/* The structure first: every int after it goes on the stack too. */
unsigned int take4(struct A4 s, unsigned int k, unsigned int m)
{
  return probe(s.w[0] + s.w[1023] * k) + m;
}

unsigned int take70(unsigned int a, struct A70 s, unsigned int b, unsigned int c, unsigned int d, unsigned int e)
{
  return probe(a + s.b[0] + s.b[34999] * 5u + s.b[69999] * 11u) + b * c + d - e;
}

struct A4 make4(unsigned int seed)
{
  struct A4 r;
  unsigned int i;
  for (i = 0; i < 1024; i++) r.w[i] = seed * i + 1u;
  return r;
}

/* A parameter passed on as an argument: the callee's copy comes from this one's frame. */
unsigned int pass_on2(struct A2 s, unsigned int k)
{
  s.w[511] += k;
  return take2(k, s, k + 1u) + take2(1u, s, 2u);
}

unsigned int pass_on70(unsigned int k, struct A70 s)
{
  s.b[0] = (unsigned char)k;
  return take70(k, s, 1u, 2u, 3u, 4u);
}

#include "put_hex.h"

int main(void)
{
  unsigned int before = stack_here(), after, i;
  for (i = 0; i < 512; i++) g2.w[i] = i * 13u + 5u;
  for (i = 0; i < 1024; i++) g4.w[i] = i ^ 0x5A5Au;
  for (i = 0; i < 70000; i++) g70.b[i] = (unsigned char)(i * 7u + (i >> 8));
  put_hex("take2", take2(3u, g2, 9u));
  put_hex("take4", take4(g4, 6u, 8u));
  put_hex("take70", take70(2u, g70, 3u, 4u, 5u, 6u));
  put_hex("make4", take4(make4(17u), 2u, 3u));
  put_hex("pass_on2", pass_on2(g2, 4u));
  put_hex("pass_on70", pass_on70(9u, g70));
  after = stack_here();
  put_hex("balanced", before == after);
  /* not compared with the host: the deepest use on the emulator */
  put_hex("depth", 0x20200000u - lowest);
  return 0;
}
