/* put_text for the host build of the csmith harness. */
#include <stdio.h>
void put_text(const char *text) { fputs(text, stdout); }
