/* Objects at constant addresses, written the way device headers write registers: a cast of
   a constant to a pointer, dereferenced, indexed, or taken a member of. Every access must
   reach memory. The target build places them in RAM the program does not otherwise use; the
   host's gcc build (the reference) places them in an array of its own. */
void put(unsigned x);

#ifdef __GNUC__
static unsigned area[128];
#define BASE ((unsigned long)area)
#else
#define BASE 0x20002000u
#endif

struct inner { unsigned short lo, hi; };
struct regs {
  unsigned ctrl;
  unsigned char flags[4];
  struct inner pair;
  unsigned data[4];
  unsigned en : 1, mode : 3, count : 12, : 0;
  volatile unsigned status;
  volatile unsigned short vhalf;
};
typedef struct regs regs;

#define WORD (*(unsigned *)(BASE + 0x80))
#define HALF (*(unsigned short *)(BASE + 0x84))
#define BYTE (*(unsigned char *)(BASE + 0x86))
#define SBYTE (*(signed char *)(BASE + 0x87))
#define TABLE ((unsigned *)(BASE + 0x90))
#define DEV ((regs *)(BASE + 0x40))
#define VWORD (*(volatile unsigned *)(BASE + 0x88))

/* what memory holds, read as the host and the target both lay it out */
static unsigned peek(unsigned offset) { return *(unsigned *)(BASE + offset); }

unsigned plain(void) {
  *(unsigned *)(BASE + 0x80) = 7;
  return *(unsigned *)(BASE + 0x80);
}

void widths(void) {
  WORD = 0x11223344u;
  HALF = 0xABCD;
  BYTE = 0xEF;
  SBYTE = -2;
  put(WORD);
  put(HALF);
  put(BYTE);
  put((unsigned)(int)SBYTE);
  put(peek(0x84));
}

void compound(void) {
  WORD = 100;
  WORD += 5;
  WORD |= 0x100;
  WORD &= ~1u;
  WORD ^= 0xF0;
  WORD <<= 2;
  WORD -= 3;
  put(peek(0x80));
  HALF = 0xFFFF;
  HALF += 2;
  BYTE = 250;
  BYTE += 10;
  put(peek(0x84));
}

void steps(void) {
  unsigned a, b;
  WORD = 10;
  WORD++;
  ++WORD;
  a = WORD++;
  b = --WORD;
  WORD--;
  put(a);
  put(b);
  put(peek(0x80));
  BYTE = 255;
  BYTE++;
  put(peek(0x84) >> 16);
}

void indexed(unsigned i) {
  unsigned k;
  for (k = 0; k < 4; k++) TABLE[k] = k * 3 + 1;
  TABLE[i] += 40;
  ((unsigned *)(BASE + 0x90))[i + 1] = 9;
  ((unsigned char *)(BASE + 0x90))[1] = 0x55;
  put(TABLE[0]);
  put(TABLE[i]);
  put(TABLE[i + 1]);
  put(peek(0x9C));
  put(*(TABLE + 2));
}

void members(unsigned i) {
  DEV->ctrl = 3;
  DEV->ctrl |= 0x10;
  DEV->flags[2] = 0x7F;
  DEV->flags[i] += 1;
  DEV->pair.lo = 0x1234;
  DEV->pair.hi = DEV->pair.lo + 1;
  (*DEV).data[i] = 0xCAFE;
  DEV->data[3] = DEV->ctrl << 4;
  ((struct regs *)(BASE + 0x40))->data[0] = 77;
  put(DEV->ctrl);
  put(peek(0x44));
  put(peek(0x48));
  put(DEV->data[i]);
  put(DEV->data[3]);
  put(peek(0x4C));
}

void fields(void) {
  DEV->en = 1;
  DEV->mode = 5;
  DEV->count = 0xABC;
  DEV->count += 3;
  DEV->mode ^= 7;
  put(peek(0x5C));
  put(DEV->count);
  put(DEV->en + DEV->mode);
}

void volatile_members(void) {
  unsigned n = 0;
  DEV->status = 4;
  while (DEV->status != 0 && n < 10) {
    DEV->status--;
    n++;
  }
  DEV->vhalf = 0x8001;
  VWORD = 9;
  VWORD += 1;
  put(n);
  put(peek(0x60));
  put(peek(0x64));
  put(VWORD);
}

unsigned through_pointer(void) {
  unsigned *p = &DEV->data[1];
  unsigned short *h = &DEV->pair.hi;
  *p = 0x600D;
  *h = 0xBEEF;
  return peek(0x50) ^ peek(0x48);
}

/* a constant-address object is memory like any other: a store through another pointer, a
   call, an index, a member or a narrower access may change it */
static void other(void) { WORD = 44; }
unsigned via_pointer(unsigned *p) { WORD = 7; *p = 9; return WORD; }
unsigned via_call(void) { WORD = 7; other(); return WORD; }
unsigned via_index(unsigned i) { WORD = 7; ((unsigned *)(BASE + 0x80))[i] = 5; return WORD; }
unsigned via_member(void) { DEV->ctrl = 1; *(unsigned *)(BASE + 0x40) = 2; return DEV->ctrl; }
unsigned via_byte(void) { WORD = 0x01020304; *(unsigned char *)(BASE + 0x80) = 0xFF; return WORD; }

int main(void) {
  unsigned k;
  for (k = 0; k < 128; k++) ((unsigned *)BASE)[k] = 0;
  put(plain());
  widths();
  compound();
  steps();
  indexed(1);
  members(2);
  fields();
  volatile_members();
  put(through_pointer());
  put(via_pointer(&WORD));
  put(via_call());
  put(via_index(0));
  put(via_member());
  put(via_byte());
  return 0;
}
