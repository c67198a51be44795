/* A wait loop ended by an interrupt: SysTick's handler counts ticks, the program waits for
   the next tick three times. A build that reads ticks once before its wait loop never sees
   it change; the handler then ends the run with status 99 after 200 ticks. */
void stop(int status);
volatile unsigned ticks;
volatile unsigned *systick = (volatile unsigned *)0xE000E010u;

void systick_handler(void) {
  if (++ticks > 200) stop(99);
}

void pend(void) {}

void wait(int n) {
  while (n--) {
    unsigned b = ticks;
    pend();
    while (ticks == b);
  }
}

int main(void) {
  systick[1] = 4000;  /* reload */
  systick[2] = 0;     /* current value */
  systick[0] = 7;     /* enable, interrupt, processor clock */
  wait(3);
  systick[0] = 0;
  return ticks >= 3 && ticks < 10 ? 42 : 1;
}
