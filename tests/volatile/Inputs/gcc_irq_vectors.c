/* The vector table of irq_startup.s for the arm-none-eabi-gcc build (with gcc_start.c compiled
   with -DOWN_VECTORS): PendSV, SysTick and TIMER0 (IRQ 8) go to the program's handlers, every
   other entry to a handler that ends the run with 240. */
extern char __stack_top[];
void reset(void);
void pendsv_isr(void);
void systick_isr(void);
void timer0_isr(void);

static void fault(void)
{
  unsigned stop[2] = {0x20026, 240};
  register int r0 __asm__("r0") = 0x20;
  register const void *r1 __asm__("r1") = stop;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  for (;;) {
  }
}

#define F ((void *)fault)
__attribute__((section(".vectors"), used)) static void *const vectors[48] = {
  __stack_top, (void *)reset, F, F, 0, 0, 0, 0, 0, 0, 0, F, 0, 0, (void *)pendsv_isr, (void *)systick_isr,
  F, F, F, F, F, F, F, F, (void *)timer0_isr, F, F, F, F, F, F, F,
  F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F};
