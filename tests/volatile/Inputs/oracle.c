/* The access-log oracle's own check, on volatile globals the chain handled before: a status
   word polled until a --set rule raises it, a tick counter a --tick rule advances, and a
   read-modify-write of each. Both builds must log the same accesses. */
volatile unsigned status, ticks;
volatile unsigned char flags = 0x81;

int poll(unsigned bound)
{
  unsigned n = 0;
  while (!(status & 1u))
    if (++n >= bound)
      return -1;
  return (int)n;
}

int main(void)
{
  unsigned b, guard = 0;
  int polls = poll(100);
  flags |= 0x10;
  flags &= ~0x01;
  b = ticks;
  while (ticks == b)
    if (++guard > 100)
      return 99;
  return polls * 10 + (int)guard + flags;
}
