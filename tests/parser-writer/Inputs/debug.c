/* Declares bit-fields, pointers and arrays, plus two functions that write g. */
struct P { char c; int b : 5; int w : 3; struct P *next; };
struct P p1, p2;
struct { int q; } anon;
int (*fp)(void);
signed char arr[10][20];
int g;
void none(void) { g = 1; }
int sum(int a, int b) { int t = a + b; g = t; return t; }
