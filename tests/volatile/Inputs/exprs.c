/* Volatile objects in the expression forms that folding, known values, common subexpressions and
   the optimizer's rules once took liberties with: each access happens as often and in the order
   the source says, reached by name, through a pointer, or through a constant address. */
volatile int vg = 3;
volatile int cell = 9;
int plain;

int diff(void) { return vg - vg; }
int twice(void) { return vg + vg; }
int xor_self(volatile int *p) { return *p ^ *p; }
int post_inc(volatile int *p) { return (*p)++; }
int pre_dec(volatile int *p) { return --*p; }
int cond(void) { return vg ? vg : 0; }
void stores(volatile int *p)
{
  int i;
  for (i = 0; i < 3; i++)
    *p = i * 2;
}
int sum_loop(volatile int *p, int n)
{
  int s = 0;
  while (n--)
    s += *p;
  return s;
}
void known(void)
{
  vg = 5;
  plain = vg;
  vg = 6;
  vg = 7;
}
static inline int rd(void) { return vg; }
int inlined(void) { return rd() + rd(); }
int compound(volatile int *p) { return (*p += 4) * 2; }
int through_constant(void)
{
  *(volatile int *)0x40001000u = 1;
  *(volatile int *)0x40001000u = 2;
  return *(volatile int *)0x40001000u + *(volatile int *)0x40001000u;
}

int main(void)
{
  int r = diff() + twice() + xor_self(&cell) + post_inc(&cell) + pre_dec(&cell) + cond();
  stores(&cell);
  r += sum_loop(&vg, 3);
  known();
  r += inlined() + compound(&cell) + through_constant() + plain;
  return r & 0xff;
}
