#error this is  an error W1
#foo
# 12
#else
#endif
#elif 1
#define
#define F(a,a) a
#define G(a b) a
#define H(1) x
#define defined 1
#define __LINE__ 2
#define M 1
#define M 2
#define M 1
#undef
#undef __FILE__
#include
#include <missing.h
#include nothing
#include ""
#include "missing.h"
#line
#line x
#line 10 y
#if
#endif
#if 1 2
#endif
#ifdef
#endif
#define J(a) #b
J(1)
#define K(a) ## a
K(1)
#define L(a) a ##
L(1)
#define N(a, b) a
N(1)
N(1, 2, 3)
#asm
#asm
#endasm
#endasm
char *s = "abc
#pragma unroll 1.5
#if defined(
#endif
#if defined(X
#endif
#if 1
#else
#elif 1
#else
#endif
#define OK(x) x
OK(1
N(
