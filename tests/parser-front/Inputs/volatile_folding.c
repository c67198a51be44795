/* Pairs of equal operands: volatile ones are two reads, plain ones fold. */
volatile int vg;
int g;
struct plain { int a; volatile int v; } ps;
int name_minus(void) { return vg - vg; }
int plain_minus(void) { return g - g; }
int name_plus(void) { return vg + vg; }
int plain_plus(void) { return g + g; }
int ptr_xor(volatile int *p) { return *p ^ *p; }
int ptr_or(volatile int *p) { return *p | *p; }
/* q itself is plain; the cast makes each access volatile, so the quotient cannot fold to 1. */
int cast_div(int *q) { return *(volatile int *)q / *(volatile int *)q; }
int member_minus(struct plain *p) { return p->v - p->v; }
int member_plain(struct plain *p) { return p->a - p->a; }
int member_read(void) { return ps.v; }
/* The value comes from g, but vg must still be read; in comma_plain the left operand can be
   dropped. */
int comma_volatile(void) { return (vg, g); }
int comma_plain(void) { return (g, 4); }
