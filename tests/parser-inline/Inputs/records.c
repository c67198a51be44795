/* f sets the global y to the square of x + 1 through the inline sq. */
@inline int sq(int a) { return a * a; }
int y;
void f(int x) { y = sq(x + 1); }
