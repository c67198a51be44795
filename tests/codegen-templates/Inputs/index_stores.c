/* Stores through computed indexes of arrays whose elements were just given constants: the
   store may change the element (a[i + 3][i] with i = 0 is a[3][0]), so the element is read
   again, not taken as the constant; the index's parts are shared between the address of the
   store and its operands. Arrays global, static and on the frame, of several element types,
   with stores, compound assignments and steps. Built by the host's gcc as well: both must
   print the same lines. */
void put(unsigned x);

int gi = 0, gk = 2, one = 1;
int a[6][4];
int b[5] = {1, 2, 30, 4, 5};
unsigned char c[3][4][5];
short v[8];
struct rec { int x; int m[3][3]; } r;

unsigned global_rows(void) {
  int i = gi, k = gk;
  a[3][0] = 4;
  a[i + 3][i] += b[k];
  a[1][2] = 7;
  a[i + 1][i + 2] = b[k + 1] + a[i + 1][i + 2];
  return (unsigned)a[3][0] * 1000u + (unsigned)a[1][2];
}

unsigned frame_rows(int i, int k) {
  int m[4][4];
  m[2][1] = 5;
  m[3][3] = 1;
  m[i + 2][i + 1] -= b[k];
  m[i + 3][k + 1]++;
  return (unsigned)(m[2][1] * 100 + m[3][3]);
}

unsigned static_rows(void) {
  static short s[3][2];
  int i = gi;
  s[1][1] = 9;
  s[i + 1][i + one] <<= 2;
  return (unsigned)s[1][1];
}

unsigned three_dims(void) {
  int i = gi, j = one;
  c[1][2][3] = 200;
  c[i + 1][j + 1][i + j + 2] += 100;
  return c[1][2][3];
}

unsigned member_rows(void) {
  int i = gi;
  r.m[2][0] = 11;
  r.m[i + 2][i] *= 3;
  return (unsigned)r.m[2][0];
}

unsigned through_sum(void) {
  int i = gi;
  v[5] = 3;
  *(v + i + 5) += 4;
  *(&v[2] + i + 3) ^= 1;
  return (unsigned)v[5];
}

unsigned loops(void) {
  int i, k;
  unsigned s = 0;
  a[3][0] = 4;
  a[4][1] = 6;
  for (i = 0; i < 2; i++)
    for (k = 0; k < 4; k++) a[i + 3][i] += b[k] + i;
  for (i = 0; i < 6; i++)
    for (k = 0; k < 4; k++) s = s * 3u + (unsigned)a[i][k];
  return s;
}

int main(void) {
  put(global_rows());
  put(frame_rows(gi, gk));
  put(static_rows());
  put(three_dims());
  put(member_rows());
  put(through_sum());
  put(loops());
  return 0;
}
