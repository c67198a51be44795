/* Frames for unwinding: middle's frame of 1208 bytes takes three sub sp instructions, leaf
   keeps nothing on the stack, and the SysTick handler is entered by the hardware. */
volatile unsigned long SYST_CSR @ 0xE000E010;
volatile unsigned long SYST_RVR @ 0xE000E014;
volatile unsigned long SYST_CVR @ 0xE000E018;
volatile int ticks;

@interrupt void on_systick(void) { ticks++; }

static int leaf(int *p, int n) { return p[n] + 1; }

static int middle(int k)
{
  int big[300];
  int i;
  for (i = 0; i < 300; i++) big[i] = i + k;
  return leaf(big, 299);
}

int main(void)
{
  long wait;
  int r = middle(1);
  SYST_RVR = 999;
  SYST_CVR = 0;
  SYST_CSR = 7;
  for (wait = 0; wait < 1000000 && ticks < 3; wait++)
    ;
  SYST_CSR = 0;
  return r - 300;
}
