/* Gives work a frame of differently sized locals, and main keeps its result in sink before looping
   forever. */
struct pair { short lo; int hi; };
int sink;
int work(int a, char c, struct pair *pp, int e, int f)
{
  int total;
  short hist[4];
  struct pair local;
  unsigned char flag;
  long big;
  hist[0] = 1; hist[1] = 2; hist[2] = 3; hist[3] = a;
  local.lo = (short)(a * 3);
  /* With main's arguments this is 7 + 9 = 16. */
  local.hi = pp->hi + e;
  flag = (unsigned char)(c + 1);
  big = 100000L * f;
  total = hist[0] + hist[3] + local.lo + local.hi + flag + (int)big;
  sink = total;
  return total - a - c - e - f - pp->lo;
}
int main(void)
{
  struct pair p;
  int r;
  p.lo = 5;
  p.hi = 7;
  r = work(4, 'a', &p, 9, 2);
  sink = r;
  for (;;);
  return 0;
}
