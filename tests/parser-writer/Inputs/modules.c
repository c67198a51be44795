/*
 * Folds globals from the header and this module into from_header.
 */
#include "inc/modules.h"
int shared = 4;
int tentative = 2;
struct pt origin;
int main(void)
{
  from_header = bump(origin.x + corner.y) + shared + tentative;
  for (;;);
  return 0;
}
