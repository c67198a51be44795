/* (unsigned char) of a short read from memory into another register than the one that held
   its address: the narrowed load lands where the value is wanted. */
void put(unsigned x);
short gs = 0x1234;
short arr[3] = { 0x1281, -2, 0x7fff };
unsigned f(short *p) { return (unsigned char)*p; }
unsigned g(void) { return (unsigned char)gs; }
int h(int i) { unsigned char c = (unsigned char)arr[i]; return c + 1; }
int k(void) { return (signed char)gs + (unsigned short)arr[1]; }
int main(void) {
  put(f(&gs)); put(g()); put(h(0)); put(h(1)); put(h(2)); put((unsigned char)arr[1]); put(k());
  return 0;
}
