/* Comparisons of what an object holds with an unsigned constant: a variable's known value, a
   const object's initializer and a string's character are replaced by constants, but compare as
   the object does (a negative int converted to unsigned is large), also after folds. */
void put(unsigned x);

static const int k = -1;
static const short ks[2] = {-4, 5};
struct pair { int a; signed char b; };
static const struct pair kp = {1, -2};
int g = 1;

void const_objects(void) {
  put(k < 1u);
  put(k == 0xFFFFFFFFu);
  put(ks[0] >= 255u);
  put(ks[1] < 6u);
  put(kp.b > 7u);
  put("\xff"[0] > 7u);
  put(k + 2 > 0u);
  put((short)k < 1u);
  put(-k < 1u);
  put(k < 1);
}

void assigned_values(void) {
  int x = 1, y = 0, z = -1, w = 2;
  short s = -4;
  put(s >= 255u);
  put(-x < 1u);
  put(~y < 1u);
  put((signed char)z < 1u);
  put((w - 3) < 1u);
  put((y ? 5 : z) < 1u);
  put((g, z) < 1u);
  put(z < (unsigned char)255);
}

int main(void) {
  const_objects();
  assigned_values();
  return 0;
}
