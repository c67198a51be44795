/*
 * Has no guard; repeated inclusion just repeats the tentative definitions.
 */
#include "d.h"
int b_object;
