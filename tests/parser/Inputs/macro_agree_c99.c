/* Variadic macros (with -c99) on which kyparse and the standard preprocessor agree. */
#define V(fmt, ...) printf(fmt, __VA_ARGS__)
#define V1(...) f(__VA_ARGS__)
#define VS(...) #__VA_ARGS__
#define VN(a, ...) g(a __VA_ARGS__)
fixed_and_rest: V("%d", 1) V("%d %d", 1, 2)
only_rest: V1() V1(a, b) V1((a, b), c)
rest_left_out: V("x") VN(1)
rest_stringized: VS(a, b,c)
