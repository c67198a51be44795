/* Frames beyond the reach of sub sp,#imm (made through a register) in functions whose
   arguments the body reads straight from their registers: the register that carries the
   frame's size in must be one no argument still lives in. Also frames whose slots lie beyond
   [sp,#1020], char and short arguments, a fifth argument on the stack and a variadic function.
   Built by the host's gcc as well: both must print the same lines. */
void put(unsigned x);

struct big { int pad[600]; int *p; };
struct mid { int pad[300]; int a, b, c, d; };

int sum_pad(const int *pad, int n) {
  int s = 0, i;
  for (i = 0; i < n; i += 50) s += pad[i];
  return s;
}
void keep(struct big *s) { *s->p += sum_pad(s->pad, 600) + 1; }

/* the case: d, in r3, is stored into the frame after the frame is made */
void bump(struct big *s) { *s->p += 100; }
void fourth(int a, int b, int c, int *d) {
  struct big s;
  s.p = d;
  bump(&s);
}

/* every argument read after the frame is made */
int all_four(int a, int b, int c, int d) {
  struct big s;
  int i, r;
  s.pad[599] = b;
  s.pad[598] = c;
  s.pad[597] = d;
  s.pad[0] = a;
  r = 0;
  s.p = &r;
  for (i = 1; i < 597; i++) s.pad[i] = i;
  keep(&s);
  return r + s.pad[597];
}

/* slots beyond [sp,#1020] but a frame that sub sp,#imm still makes */
int mid_frame(int a, int b, int c, int d) {
  struct mid m;
  int i;
  m.d = d;
  m.c = c;
  m.b = b;
  m.a = a;
  for (i = 0; i < 300; i++) m.pad[i] = i;
  return sum_pad(m.pad, 300) + m.a - m.b * m.c + m.d;
}

/* narrow arguments, cut to their type where the body reads them */
unsigned narrow(unsigned char a, signed char b, unsigned short c, short d) {
  int w[700];
  int i;
  w[699] = d;
  w[698] = c;
  w[697] = b;
  w[0] = a;
  for (i = 1; i < 697; i++) w[i] = i;
  return (unsigned)(w[699] + w[698] + w[697] + sum_pad(w, 700));
}

/* a fifth argument on the stack, above a large frame */
int five(int a, int b, int c, int d, int e) {
  int w[800];
  int i;
  w[799] = d;
  w[798] = e;
  w[0] = a + b + c;
  for (i = 1; i < 798; i++) w[i] = i;
  return w[799] + w[798] + sum_pad(w, 800);
}

/* a variadic function with a large frame; only its named arguments are read */
int variadic(int a, int b, int c, ...) {
  int w[700];
  int i;
  w[699] = c;
  w[0] = a + b;
  for (i = 1; i < 699; i++) w[i] = i;
  return w[699] + sum_pad(w, 700);
}

/* a result in r0 and r1 across the freeing of a large frame */
double wide(int a, int b, int c, int d) {
  int w[600];
  int i;
  w[599] = d;
  w[0] = a + b + c;
  for (i = 1; i < 599; i++) w[i] = i;
  return (double)(w[599] + sum_pad(w, 600)) / 4.0;
}

int main(void) {
  int target = 5;
  fourth(1, 2, 3, &target);
  put((unsigned)target);
  put((unsigned)all_four(11, 22, 33, 44));
  put((unsigned)mid_frame(3, 5, 7, 9));
  put(narrow(200, -3, 60000, -1234));
  put((unsigned)five(1, 2, 3, 4, 1000));
  put((unsigned)variadic(7, 8, 9, 10, 11));
  put((unsigned)(wide(3, 4, 5, 6) * 8.0));
  return 0;
}
