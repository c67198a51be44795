/* Volatile accesses that random programs found the chain getting wrong once the plain cases were
   mended (reduced from the seeds named in campaign.test): a step of a volatile bit-field used as
   a value, whose value must not be read back after the store, and a volatile read as the
   discarded left operand of a comma, which must still happen. */
struct VB { unsigned a : 5; unsigned b : 11; unsigned c : 16; };
volatile struct VB vb = {1, 2, 3};
volatile unsigned g = 5;

unsigned id(unsigned x) { return x; }

unsigned step(volatile struct VB *p) { return (++p->c) * id(2); }

unsigned down(volatile struct VB *p) { return (p->a--) + id(1); }

int comma(void) { return (g, (int)id(3)); }

int main(void)
{
  unsigned r = step(&vb) + down(&vb);
  return (int)r + comma();
}
