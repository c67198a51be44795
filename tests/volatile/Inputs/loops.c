/* Volatile objects in loops (stored, loaded, indexed, an unrolled one), a poll and a wait for a
   tick, conditions, call arguments, steps and compound assignments used as values, casts,
   set/clear/toggle on a register block reached through a pointer, bit-field registers, inline
   functions, known values and copies. Every wait is bounded and has a failure value of its own:
   poll() gives -1 after 100 reads, wait_ticks() -1 after 1000. */
struct regs { volatile unsigned ctrl, status, data; };
typedef struct {
  volatile unsigned div : 8, en : 1, mode : 3, rest : 20;  /* a whole word: gcc accesses it as one */
} bits;

volatile int vg;
volatile int va[4];
volatile unsigned ticks;
struct regs *regs = (struct regs *)0x50000000u;
bits *bitregs = (bits *)0x50000010u;
volatile unsigned char *bytes = (volatile unsigned char *)0x50000020u;

void pend(void) {}
int add2(int a, int b) { return a + b * 3; }

void store_loop(volatile int *p) { int i; for (i = 0; i < 3; i++) *p = i * 2; }
int load_loop(volatile int *p) { int s = 0, i; for (i = 0; i < 4; i++) s += *p; return s; }
void index_loop(void) { int i; for (i = 0; i < 4; i++) va[i] = va[i] + i; }
int poll(void) { int n = 0; while (!(regs->status & 1)) if (++n > 100) return -1; return n; }
int wait_ticks(int n) {
  int spins = 0;
  while (n--) {
    unsigned b = ticks;
    pend();
    while (ticks == b)
      if (++spins > 1000) return -1;
  }
  return spins;
}
void bit_ops(void) { bitregs->div = 0; bitregs->mode = 5; bitregs->div = 1; bitregs->div += 3; }
int in_condition(volatile int *p) { if (*p > 2 && *p < 10) return *p; return 0; }
int as_arguments(volatile int *p) { return add2(*p, 4) + add2(1, vg); }
int steps(volatile int *p) { int a = (*p)++; int b = ++*p; int c = vg--; int d = --vg; return a + b * 2 + c * 3 + d * 5; }
int compound(volatile int *p) { *p += 3; *p <<= 1; *p ^= 5; vg |= 8; vg &= ~1; return *p + vg; }
int through_casts(int *q) { *(volatile int *)q = 9; return *(volatile unsigned char *)q + *(volatile short *)q; }
int set_clear_toggle(void) {
  regs->ctrl = 0;
  regs->ctrl |= 1u << 3;
  regs->ctrl &= ~(1u << 3);
  regs->ctrl ^= 1u << 5;
  bytes[1] = bytes[0];
  return regs->ctrl;
}
int unrolled(void) { int i, s = 0; for (i = 0; i < 2; i++) s += vg; return s; }
int same_twice(volatile int *p) {
  int a = *p - *p;
  a += vg ^ vg;
  return a + (*p ? *p : 0);
}

static inline int twice(int x) { return x + x; }
static inline int read_through(volatile int *p) { return *p; }
static inline void put(volatile int *p, int v) { *p = v; *p = v; }
int inlined(void) { put(&vg, 7); return twice(vg) + read_through(&vg) - read_through(&vg); }
int known_value(volatile int *p) { int x; *p = 4; x = *p; *p = 4; return x + *p; }
int copies(void) { int x = vg, y; y = x; vg = y; return x + y; }

int main(void) {
  int s = 0;
  vg = 3;
  store_loop(&vg);
  s += load_loop(&vg);
  index_loop();
  s += poll();
  s += wait_ticks(3) >= 0;
  bit_ops();
  vg = 5;
  s += in_condition(&vg);
  s += as_arguments(&vg);
  s += steps(&va[2]);
  s += compound(&va[3]);
  {
    int local = 0x1234;
    s += through_casts(&local);
  }
  s += set_clear_toggle();
  s += unrolled();
  s += same_twice(&va[1]);
  s += inlined();
  s += known_value(&va[0]);
  s += copies();
  return s & 0xff;
}
