/* Arrays reached through a pointer whose first member (or whole object) they are: q->a[1],
   *q->a, (*p)[2], m[0][1] on an int m[][4] parameter. The array decays to the pointer's value,
   not to the pointer variable's own address (reads gave the pointer, writes were lost). */
void put(unsigned x);

struct S { int a[3]; int z; };
struct S s1;
struct S *gp;
int rd(struct S *q) { return q->a[1] + *q->a * 1000; }
void wr(struct S *q) { q->a[2] = 7; }
int rg(void) { return gp->a[1]; }
int ra(int (*q)[3]) { return (*q)[2]; }

int g[3][4];
int f(int m[][4]) { return m[0][1] + m[1][2] * 100; }
int h(int m[][4], int i) { return m[i][3]; }
void w(int m[][4]) { m[0][3] = 55; }

struct M { char name[8]; int len; };
struct M m = {"abcdefg", 7};
struct M *pm = &m;
int strl(const char *s) { int n = 0; while (s[n]) n++; return n; }

int main(void) {
  int i, j;
  s1.a[0] = 10; s1.a[1] = 11; s1.a[2] = 12; s1.z = 99; gp = &s1;
  put(rd(&s1)); wr(&s1); put(s1.a[2]); put(rg()); put(ra(&s1.a));

  for (i = 0; i < 3; i++) for (j = 0; j < 4; j++) g[i][j] = i * 10 + j;
  put(f(g)); put(h(g, 0)); put(h(g, 2)); w(g); put(g[0][3]);

  {
    struct M *q = &m;
    char *s = q->name;
    int *pl = &q->len;
    put(strl(q->name)); put(strl(pm->name)); put(sizeof q->name); put(s[1]); put(*(&q->name[2]));
    put(q->name[0]); put(pm->name[3]); put(*pl); put((unsigned)(&q->name[5] - q->name));
    q->name[1] = 'Z'; pm->name[2] = 'Y'; put(m.name[1]); put(m.name[2]);
    { char (*pa)[8] = &m.name; put((*pa)[4]); (*pa)[0] = 'Q'; put(m.name[0]); }
  }
  return 0;
}
