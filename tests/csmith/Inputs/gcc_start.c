/* Start-up and output for the arm-none-eabi-gcc build of a test program (a csmith program, or
   one the access-log oracle compares) on qemu's micro:bit board or the emulator: the vector
   table, the copy of .data and the clearing of .bss, put_text through semihosting (SYS_WRITE0),
   put() as tools/runtime/put.s writes it, and the end of the run with main's value
   (SYS_EXIT_EXTENDED), as put_text.s and the start-up code give them to the chain's build. */
extern unsigned __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[];
extern char __stack_top[];
int main(void);

static int semihost(int op, const void *arg)
{
  register int r0 __asm__("r0") = op;
  register const void *r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

void put_text(const char *text) { semihost(4, text); }

/* x as eight hexadecimal digits and a newline. */
void put(unsigned x)
{
  char text[10];
  int i;
  for (i = 0; i < 8; i++) text[i] = "0123456789abcdef"[(x >> (28 - 4 * i)) & 15];
  text[8] = '\n';
  text[9] = 0;
  put_text(text);
}

/* gcc calls these for structure copies and initializers, even freestanding. */
void *memcpy(void *to, const void *from, __SIZE_TYPE__ n)
{
  char *d = to;
  const char *s = from;
  while (n--) *d++ = *s++;
  return to;
}

void *memmove(void *to, const void *from, __SIZE_TYPE__ n)
{
  char *d = to;
  const char *s = from;
  if (d < s)
    while (n--) *d++ = *s++;
  else
    while (n--) d[n] = s[n];
  return to;
}

void *memset(void *to, int c, __SIZE_TYPE__ n)
{
  char *d = to;
  while (n--) *d++ = (char)c;
  return to;
}

/* csmith's main names printf for index lines it prints only with hash values. */
int printf(const char *format, ...) { (void)format; return 0; }

void reset(void)
{
  unsigned *from = __data_load, *to = __data_start;
  while (to < __data_end) *to++ = *from++;
  for (to = __bss_start; to < __bss_end; to++) *to = 0;
  /* ADP_Stopped_ApplicationExit with main's value, the status the chain's start-up code gives */
  unsigned stop[2] = {0x20026, (unsigned)main()};
  semihost(0x20, stop);
  for (;;) {
  }
}

/* A program that takes interrupts brings a table of its own (OWN_VECTORS) with reset in it. */
#ifndef OWN_VECTORS
__attribute__((section(".vectors"), used)) static void *const vectors[] = {__stack_top, (void *)reset};
#endif
