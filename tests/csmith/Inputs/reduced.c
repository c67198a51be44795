/* Programs reduced from csmith seeds on which the chain and gcc disagreed, one function per
   case; main prints each result, and the host's gcc build of the same source prints the same. */
void put(unsigned x);

int g_acc = -4;

/* A local array initialized from its constant copy is copied whole, bytewise when its
   elements are bytes (the copy is no word and may sit at any address). */
int local_array_copy(int k) {
  signed char l[4][3] = {{0x2F, 0x2F, 0xDB}, {0x2F, 0x2F, 0xDB}, {0x2F, 0x2F, 0xDB}, {0x2F, 0x2F, 0x7B}};
  short s[3] = {-300, 7, 12345};
  int x = g_acc;
  x &= l[3][2];
  return x + l[k][2] + l[3][k] + s[k] + s[2];
}

int main(void) {
  put(local_array_copy(1));
  put(local_array_copy(2));
  return 0;
}
