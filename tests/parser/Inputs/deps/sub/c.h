/* Includes e.h through a macro, so the directive needs expansion first. */
#define HEADER "e.h"
#include HEADER
int c_object;
