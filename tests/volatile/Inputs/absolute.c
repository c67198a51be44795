/* Plain (not volatile) objects at constant addresses in RAM: a store and a load through a cast
   constant must stay a store and a load, never become the address itself. */
struct R { unsigned a, b; };

unsigned word(void)
{
  *(unsigned *)0x20003000u = 7;
  return *(unsigned *)0x20003000u;
}

unsigned member(void)
{
  ((struct R *)0x20003010u)->b = 3;
  return ((struct R *)0x20003010u)->b + ((struct R *)0x20003010u)->a;
}

unsigned indexed(int i)
{
  ((unsigned *)0x20003020u)[i] = 40u + (unsigned)i;
  return ((unsigned *)0x20003020u)[i];
}

void put(unsigned x);

int main(void)
{
  ((struct R *)0x20003010u)->a = 10;
  put(word());
  put(member());
  put(indexed(2));
  put(*(unsigned *)0x20003028u);
  return (int)(word() + member() + indexed(3));
}
