/* Code kept in a header: an inline function and a macro holding statements. */
extern int g;

static @inline int twice(int v)
{
    int w = v + v;
    return w;
}

#define BUMP(x) \
    do { (x) += 3; \
         (x) *= 2; } while (0)
