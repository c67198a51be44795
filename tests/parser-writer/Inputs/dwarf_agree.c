/* Mixes nested structs, arrays, pointers and bit-fields; main points o1.ip at the second pool
   element, then add leaves 5 in counter. */
struct inner { short s; signed char tag[3]; };
struct outer { signed char c; int i; struct inner in; struct inner *ip; long l; unsigned char u[5]; };
struct outer o1, o2;
int (*handler)(void);
signed char grid[10][20];
struct inner pool[4];
long counter;
struct flags { int a : 3; int b : 5; unsigned c : 12; int d; } fl;
int add(int a, int b) { int t = a + b; counter = t; return t; }
int main(void) { o1.ip = &pool[1]; return add(2, 3); }
