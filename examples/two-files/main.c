/* Two C files: main.c calls the counter routines of count.c through the prototypes of
   count.h, prints the result through the start-up code's console routine and returns it as the
   emulator's exit status. */
#include "count.h"

void putstr(const char *text);

int main(void)
{
  int i;
  for (i = 0; i < 5; i++) count_up(i);
  if (count_total() == 10)
    putstr("two files agree\n");
  else
    putstr("two files disagree\n");
  return count_total();
}
