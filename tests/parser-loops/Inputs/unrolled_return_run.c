/* A counted loop that a return leaves: a loop variable that outlives the function holds the
   value of the pass that returned (an unrolled loop stored neither the first value nor the
   ones between; only the final store after the loop, which the return skips). */
void put(unsigned x);

int g = 0x1234, h[2] = {5, 6};
int *p;

int for_loop(void) { for (g = 0; g <= 0; g += 1) return h[0]; return 0; }
int while_loop(void) { g = 0; while (g < 1) { return h[1]; g++; } return 0; }
int *address(void) { for (g = 0; g < 1; g++) return &h[1]; return 0; }
int local_array(void) { int q[3]; q[0] = 7; for (g = 0; g < 1; g++) return q[0]; return 0; }
int static_counter(void) {
  static int s = 9;
  for (s = 3; s < 4; s++) { g = s; return h[0]; }
  return s;
}
int again(void) { static int s; for (s = 3; s < 4; s++) g = s + 1; return s; }

#pragma unroll 100
int later_pass(int k) {
  for (g = 0; g < 4; g++)
    if (h[g & 1] == k) return h[0];
  return -1;
}

int main(void) {
  g = 0x1234; put(for_loop()); put(g);
  g = 0x1234; put(while_loop()); put(g);
  g = 0x1234; put(*address()); put(g);
  g = 0x1234; put(local_array()); put(g);
  g = 0x1234; put(static_counter()); put(g); put(static_counter());
  g = 0x1234; put(again()); put(g);
  put(later_pass(6)); put(g);
  put(later_pass(7)); put(g);
  return 0;
}
