/* Without -m 0x3030 the parser keeps a pointer in memory in 2 bytes: p lies between a and b. */
int a;
int *p;
int b;
int main(void) {
  int *q = &a;
  p = q;
  b = 5;
  return *p + b;
}
