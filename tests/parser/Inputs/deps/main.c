/*
 * Includes a.h twice to meet its guard; never.h depends on NEVER.
 */
#include "a.h"
#include <b.h>
#include "sub/c.h"
#include "a.h"
#ifdef NEVER
#include "never.h"
#endif
int main_object;
