/* Loops whose stores kyopt moves or whose repeated computations it removes: a store to a global
   after an inner loop, the global's address reloaded every round. Run with the rules on and off,
   the results agree; host gcc gives the same exit status. */
int total, last, rows;

static int triangle(int n) {
  int i = 0, t = 0;
  do {
    int j;
    for (j = 0; j < i; j++) t += j;
    total = t;
    i++;
  } while (i < n);
  return t;
}

static int grid(int n) {
  int i = 0, s = 0;
  do {
    int j = 0;
    while (j < n) {
      s += i ^ j;
      j++;
    }
    rows = s;
    i++;
  } while (i < n);
  return s;
}

int main(void) {
  int r = 0;
  r += triangle(6);
  r += total;
  r += grid(5);
  r += rows;
  total = 1;
  r += triangle(1) + total;
  return r & 0x7f;
}
