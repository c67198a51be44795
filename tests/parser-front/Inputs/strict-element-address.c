/* Addresses of elements of arrays whose elements are volatile or const: the row b[0] is
   reached through an index folded to `b + 0`, which is no reason to call the row no lvalue. */
int * volatile b[2][4];
int * volatile *q = &b[0][1];
volatile int c[2][4];
volatile int *r = &c[0][1];
const int d[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
const int *s = &d[1][2];
int i;
int read(void) { return *b[0][i] + c[0][i] + d[0][i]; }
