/* A peripheral the way a vendor header describes it: a block of volatile registers, a macro that
   casts the block's constant address, and the set/clear/toggle idioms of driver code. Every
   register access must reach the bus as often, in the order and with the width the source says. */
typedef volatile unsigned int reg32;

typedef struct {
  reg32 out;    /* 0x504 */
  reg32 outset; /* 0x508 */
  reg32 outclr; /* 0x50c */
  reg32 in;     /* 0x510 */
  reg32 dir;    /* 0x514 */
} gpio_regs;

#define GPIO_BASE 0x50000504u
#define GPIO ((gpio_regs *)GPIO_BASE)
#define PIN(n) (1u << (n))

void pin_set(unsigned n) { GPIO->out |= PIN(n); }
void pin_clear(unsigned n) { GPIO->out &= ~PIN(n); }
void pin_toggle(unsigned n) { GPIO->out ^= PIN(n); }

/* The registers as an array at the block's address. */
unsigned sum_regs(void)
{
  unsigned i, s = 0;
  for (i = 0; i < 5; i++)
    s += ((volatile unsigned *)GPIO_BASE)[i];
  return s;
}

int main(void)
{
  unsigned v;
  GPIO->dir = 0xff;
  GPIO->out = 0;
  pin_set(3);
  pin_set(5);
  pin_clear(3);
  pin_toggle(0);
  pin_toggle(5);
  GPIO->outset = PIN(7);
  GPIO->outclr = PIN(7);
  *(volatile unsigned *)0x50000510u = 0x1234;
  v = GPIO->in;
  ((volatile unsigned *)GPIO_BASE)[4] = v >> 4;
  return (int)(sum_regs() + GPIO->out) & 0xff;
}
