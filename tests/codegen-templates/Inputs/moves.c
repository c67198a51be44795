/* Moves: doubles between memory places and through indexed addresses, postfix steps on
   structure members, bit-fields and pointers, element swaps. Built by the host's gcc as well:
   both must print the same lines. A double's words are printed in memory order on each side. */
void put(unsigned x);
union DU { unsigned w[2]; double d; };
union DU a, b;
double dd[3];
struct P { unsigned char c; short s; int i; } ps[2];
struct B { unsigned x : 5; unsigned y : 11; } bf;
unsigned char cbuf[8];
int arr[4];
void dcopy(void) { b.d = a.d; }
void dshift(void) { dd[2] = dd[1]; dd[1] = dd[0]; }
double dsel(int k) { return dd[k]; }
void pinc(void) { ps[1].c++; ps[1].s--; ps[0].i++; }
unsigned bfinc(void) { return bf.y++; }
unsigned postp(unsigned char *p) { unsigned r = *p++; r += *p++; return r; }
int sidx(int i) { int t = arr[i]; arr[i] = arr[i+1]; arr[i+1] = t; return arr[i] - arr[i+1]; }
int main(void) {
  unsigned i;
  a.w[0] = 0x12345678; a.w[1] = 0x9abcdef0; dcopy(); put(b.w[0]); put(b.w[1]);
  for (i = 0; i < 3; ++i) { union DU t; t.w[0] = i; t.w[1] = i * 3; dd[i] = t.d; }
  dshift(); for (i = 0; i < 3; ++i) { union DU t; t.d = dsel(i); put(t.w[0]); put(t.w[1]); }
  ps[1].c = 255; ps[1].s = -32768; ps[0].i = 0x7fffffff; pinc(); put(ps[1].c); put((unsigned)ps[1].s); put(ps[0].i);
  bf.x = 31; bf.y = 2047; put(bfinc()); put(bf.y); put(bf.x);
  for (i = 0; i < 8; ++i) cbuf[i] = (unsigned char)(i * 40);
  put(postp(cbuf + 5));
  for (i = 0; i < 4; ++i) arr[i] = (int)(i * 1000) - 1500;
  put((unsigned)sidx(1)); put((unsigned)arr[1]); put((unsigned)arr[2]);
  return 0;
}
