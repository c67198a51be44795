/* Waits ended by interrupt handlers on qemu's micro:bit board: PendSV set pending by software,
   SysTick counting processor cycles, and TIMER0's compare event through the NVIC. Each handler
   is a plain C function in the vector table; main waits on the volatile counter a handler
   advances, every wait with a bound and a failure value of its own. The exit value is 0 when
   every wait ended as it should. */
typedef volatile unsigned reg32;

typedef struct {
  reg32 tasks_start, tasks_stop, tasks_count, tasks_clear;
  reg32 pad0[76];
  reg32 events_compare[4]; /* 0x140 */
  reg32 pad1[44];
  reg32 shorts; /* 0x200 */
  reg32 pad2[64];
  reg32 intenset; /* 0x304 */
  reg32 intenclr;
  reg32 pad3[126];
  reg32 mode; /* 0x504 */
  reg32 bitmode;
  reg32 pad4;
  reg32 prescaler; /* 0x510 */
  reg32 pad5[11];
  reg32 cc[4]; /* 0x540 */
} timer_regs;

#define TIMER0 ((timer_regs *)0x40008000u)
#define SYST_CSR (*(reg32 *)0xE000E010u)
#define SYST_RVR (*(reg32 *)0xE000E014u)
#define SYST_CVR (*(reg32 *)0xE000E018u)
#define NVIC_ISER (*(reg32 *)0xE000E100u)
#define NVIC_ICER (*(reg32 *)0xE000E180u)
#define ICSR (*(reg32 *)0xE000ED04u)
#define PENDSVSET (1u << 28)
#define BOUND 1000000u

volatile unsigned ticks, pends, compares;

void pendsv_isr(void) { pends++; }
void systick_isr(void) { ticks++; }
void timer0_isr(void)
{
  TIMER0->events_compare[0] = 0;
  compares++;
}

static void pend(void) { ICSR = PENDSVSET; }

/* n ticks of SysTick, each waited for with a bound; a PendSV is set pending on the way. */
int delay(unsigned n)
{
  while (n--) {
    unsigned b = ticks, guard = 0;
    pend();
    while (ticks == b)
      if (++guard > BOUND)
        return 1;
  }
  return 0;
}

int main(void)
{
  unsigned guard = 0;
  int r;
  pend();
  while (pends == 0)
    if (++guard > BOUND)
      return 2;
  SYST_RVR = 999;
  SYST_CVR = 0;
  SYST_CSR = 7; /* processor clock, interrupt, enable */
  r = delay(3);
  SYST_CSR = 0;
  if (r)
    return r;
  if (ticks < 3 || pends < 4)
    return 3;
  TIMER0->mode = 0;
  TIMER0->bitmode = 3; /* 32 bits */
  TIMER0->prescaler = 4;
  TIMER0->cc[0] = 100;
  TIMER0->shorts = 1; /* compare 0 clears the count */
  TIMER0->intenset = 1u << 16;
  NVIC_ISER = 1u << 8;
  TIMER0->tasks_clear = 1;
  TIMER0->tasks_start = 1;
  guard = 0;
  while (compares < 2)
    if (++guard > BOUND)
      return 4;
  TIMER0->tasks_stop = 1;
  NVIC_ICER = 1u << 8;
  return 0;
}
