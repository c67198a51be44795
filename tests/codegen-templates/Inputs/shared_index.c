/* A value shared by several indexes of one store's address (c[(k + 3) & 3][3 - i][(k + 3) & 3])
   is computed once into a register; the address keeps naming that register until the store, so
   the other operand must not be computed into it. Compound assignments and stores to arrays
   of two and three dimensions, the shared value in the first and last index, with operands
   that need registers of their own. Built by the host's gcc as well: both must print the same
   lines. */
void put(unsigned x);

int gi = 0, gk = 2, gj = 1;
signed char a[6][4];
int b[6] = {1, 2, 30, 4, 5, 6};
signed char c[4][4][4];
unsigned char u[4][4][4];
short s[6][6];

unsigned sum(void) {
  unsigned h = 0;
  int x, y, z;
  for (x = 0; x < 6; x++)
    for (y = 0; y < 4; y++) h = h * 31u + (unsigned)a[x][y];
  for (x = 0; x < 4; x++)
    for (y = 0; y < 4; y++)
      for (z = 0; z < 4; z++) h = h * 3u + (unsigned)c[x][y][z] + (unsigned)u[x][y][z];
  for (x = 0; x < 6; x++)
    for (y = 0; y < 6; y++) h = h * 5u + (unsigned)s[x][y];
  return h;
}

void shared(int i, int k, int j) {
  c[(k + 3) & 3][3 - i][(k + 3) & 3] |= b[k + 2] - b[i + 3];
  c[i * 2][k][i * 2] |= k + a[k + 2][i + 1];
  u[(j + i) & 3][i + 1][(j + i) & 3] ^= ((i + k) & 3) + ((i + k) & 3);
  s[i + k][i + k] += b[k] * b[i + 1];
  s[(i ^ 1) + 2][(i ^ 1) + 3] = (short)(b[k + 1] + b[j]);
}

void narrow_index(short i, unsigned char k) {
  a[i + 3][i] += b[k];
  s[k + i][i] -= b[i + 1] + b[k];
}

int main(void) {
  int n;
  for (n = 0; n < 3; n++) {
    shared(gi, gk, gj);
    narrow_index((short)gi, (unsigned char)gk);
    put(sum());
    gi = (gi + 1) & 1;
    gk ^= 3;
  }
  return 0;
}
