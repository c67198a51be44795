/*
 * Brings in b.h once, thanks to the guard, and defines a_object.
 */
#ifndef A_H
#define A_H
#include "b.h"
int a_object;
#endif
