/* A program whose two builds differ on purpose, for the oracle's report: gcc's (which defines
   __ARM_ARCH) reads reg once more, and writes out once more. */
volatile unsigned reg = 5, out;

int main(void)
{
  unsigned a = reg;
#ifdef __ARM_ARCH
  a += reg;
  out = a;
#endif
  out = 1;
  return 0;
}
