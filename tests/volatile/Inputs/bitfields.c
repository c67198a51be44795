/* A register with fields, as a vendor header describes it: a union of a bit-field structure and
   the whole word, in a volatile register block at a constant address; and a volatile structure
   of bit-fields written field by field. Each field store is a load and a store of the whole
   register (the fields fill a word of their declared type), however many fields a function
   writes one after the other; a compound assignment to a field reads the register twice, once
   for the field's value and once for the store, as gcc -O0 does. */
typedef union {
  struct {
    unsigned en : 1;
    unsigned mode : 3;
    unsigned div : 8;
    unsigned : 4;
    unsigned count : 16;
  } b;
  unsigned w;
} ctrl_reg;

typedef struct {
  volatile ctrl_reg ctrl;
  volatile unsigned status;
} timer_regs;

#define TMR ((timer_regs *)0x40000000u)

struct C { unsigned a : 4, b : 4, c : 24; };

void fields(volatile struct C *u)
{
  u->a = 0;
  u->b = 5;
  u->a = 1;
}

int main(void)
{
  unsigned m;
  TMR->ctrl.w = 0;
  TMR->ctrl.b.div = 7;
  TMR->ctrl.b.div += 3;
  TMR->ctrl.b.en = 1;
  TMR->ctrl.b.mode = 5;
  m = TMR->ctrl.b.mode;
  TMR->ctrl.b.count = 0xbeef;
  fields((volatile struct C *)0x40000010u);
  return (int)(m + TMR->ctrl.b.div + ((volatile struct C *)0x40000010u)->b) + (int)(TMR->ctrl.w >> 24);
}
