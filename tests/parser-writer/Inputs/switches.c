/* Offers switches with seven and six consecutive cases, three labels sharing one body, and widely
   spread values. */
int dense7(int x) { int r = 0; switch (x) { case 1: r = 3; break; case 2: r = 6; break; case 3: r = 9; break; case 4: r = 12; break; case 5: r = 15; break; case 6: r = 18; break; case 7: r = 21; break; 
  default: r = -1; } return r; }
int dense6(int x) { int r = 0; switch (x) { case 1: r = 3; break; case 2: r = 6; break; case 3: r = 9; break; case 4: r = 12; break; case 5: r = 15; break; case 6: r = 18; break; 
  default: r = -1; } return r; }
int same(int x) { int r = 0; switch (x) { case 1: case 2: case 3: r = 1; } return r; }
/* The lowest label is written as a subtraction because 2147483648 does not fit a 32-bit int. */
int extremes(int x) { switch (x) { case -2147483647 - 1: return 1; case 2147483647: return 2; case 0: return 3; } return 0; }
