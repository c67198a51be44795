/* A counter that lives in its own file: its variable is static, reached only through the two
   functions main.c declares in count.h. */
#include "count.h"

static int total;

void count_up(int step)
{
  total += step;
}

int count_total(void)
{
  return total;
}
