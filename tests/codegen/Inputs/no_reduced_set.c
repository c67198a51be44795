/* Two functions sum products of g and a counter, one in a single loop, the other in a nested pair. */
int g;

int first(int a)
{
  int s = 0, i;
  for (i = 0; i < a; i++) s += g * i;
  return s;
}

int second(int a, int b)
{
  int s = 0, i, j;
  for (i = 0; i < a; i++)
    for (j = 0; j < b; j++) s += g * i + j;
  return s;
}
