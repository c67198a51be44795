/* Calls of the hand-written functions of callcheck_faulty.s, directly and through a pointer. */
int keeps_all(int, int);
int clobbers_r5(int);
int clobbers_r9(int);
void clobbers_r6_r11(void);
void leaves_sp_low(void);
int (*through)(int) = clobbers_r5;

int main(void)
{
  int r = keeps_all(1, 2) + clobbers_r5(3) + clobbers_r9(4) + through(5);
  clobbers_r6_r11();
  leaves_sp_low();
  return r;
}
