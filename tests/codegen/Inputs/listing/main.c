/*
 * Mixes plain statements with an inline call, a macro and text included inside function bodies.
 */
#include "inc.h"
int g;
int f(int a)
{
    a = twice(a);
    BUMP(a);
    g = a;
#include "body.h"
    return a;
}
void h(int b)
{
    g = b;
#include "tail.h"
}
