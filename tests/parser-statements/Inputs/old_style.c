/* Each function declares its parameter types between the parameter list and the body. */
int f(a, b) int a; register b; char z; { return a + b; }
int g(x) int x {
 return x; }
int h(p) long p; { return p; }
