/* Valid C89 that every C compiler takes. */
int fred(int);
int (*f)(int) = &fred;
int size = sizeof &fred;
int (*g(void))(int) { return &fred; }
enum last { BIG = 2147483646, BIGGEST };
