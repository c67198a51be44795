/* Polled waits on a peripheral's status register, each with a bound and a failure value of its
   own: a ready bit the oracle raises after some polls (--set), and one that never comes. And the
   wait for a tick counter an interrupt would advance (--tick): the loop must read the counter
   anew on every pass. */
#define UART_STATUS (*(volatile unsigned *)0x40002000u)
#define UART_DATA (*(volatile unsigned *)0x40002004u)
#define READY 1u
#define ERROR 0x80u

volatile unsigned ticks;

static void pend(void) {}

int wait_ready(unsigned bound)
{
  unsigned n = 0;
  while (!(UART_STATUS & READY))
    if (++n >= bound)
      return -1;
  return (int)n;
}

int wait_error(unsigned bound)
{
  unsigned n = 0;
  do {
    if (UART_STATUS & ERROR)
      return (int)n;
  } while (++n < bound);
  return -2;
}

int delay(unsigned n)
{
  while (n--) {
    unsigned b = ticks, guard = 0;
    pend();
    while (ticks == b)
      if (++guard > 1000)
        return -3;
  }
  return 0;
}

int main(void)
{
  int r = wait_ready(50);
  int e = wait_error(6);
  int d = delay(3);
  UART_DATA = (unsigned)r;
  return r * 16 + e + d + 2;
}
