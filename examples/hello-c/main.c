/* The example program: sums a table, scales it by a float factor, prints a greeting and the
   results through the host console, and returns the sum as the emulator's exit status. */
void putstr(const char *text);

static int table[5] = {3, 5, 7, 11, 16};

struct stats {
  int sum;
  int largest;
};

static void put_number(int value)
{
  char digits[12];
  int i = 11;
  digits[i] = 0;
  if (value == 0) digits[--i] = '0';
  while (value > 0) {
    digits[--i] = (char)('0' + value % 10);
    value /= 10;
  }
  putstr(&digits[i]);
}

static void collect(const int *values, int count, struct stats *out)
{
  int i;
  out->sum = 0;
  out->largest = values[0];
  for (i = 0; i < count; i++) {
    out->sum += values[i];
    if (values[i] > out->largest) out->largest = values[i];
  }
}

int main(void)
{
  struct stats s;
  float scaled;
  collect(table, 5, &s);
  scaled = s.sum * 1.5f;
  putstr("hello from C on a Cortex-M0\n");
  putstr("sum ");
  put_number(s.sum);
  putstr(", largest ");
  put_number(s.largest);
  putstr(", sum * 1.5 = ");
  put_number((int)scaled);
  putstr("\n");
  return s.sum;
}
