#!/usr/bin/env python3
"""Writes a C program whose initializers are long enough for the writer to write them while
they are read (thousands of values each): bytes in RAM, words and string pointers in flash, a
static table inside a function, a pooled string that a function names before the table that
uses it, a float table; main prints a checksum of each, as put() lines."""
N = 4500


def table(values, per_line=20):
    return ',\n'.join(','.join(values[i:i + per_line]) for i in range(0, len(values), per_line))


out = ['void put(unsigned x);']
out.append('unsigned char bytes[%d] = {\n%s};' % (N, table([str((i * 37) % 251) for i in range(N)])))
out.append('const int words[] = {\n%s};' % table([str((i * 7919) % 100003 - 50000) for i in range(N)]))
out.append('const char *early(void) { return "s17"; }')
out.append('const char *const names[] = {\n%s};' % table(['"s%d"' % (i % 97) for i in range(N)], 10))
out.append('const float halves[] = {\n%s};' % table(['%d.5' % (i % 50) for i in range(N)]))
out.append('unsigned lookup(int k)\n{\n  static const short local[] = {\n%s};\n'
           '  return (unsigned)local[k];\n}' % table([str(i * 3 - 6000) for i in range(N)]))
out.append('''
int main(void)
{
  unsigned s = 0, i;
  const char *p;
  for (i = 0; i < sizeof bytes; i++) s = s * 31 + bytes[i];
  put(s);
  for (s = 0, i = 0; i < sizeof words / sizeof words[0]; i++) s = s * 31 + (unsigned)words[i];
  put(s);
  for (s = 0, i = 0; i < sizeof names / sizeof names[0]; i++)
    for (p = names[i]; *p; p++) s = s * 31 + (unsigned char)*p;
  put(s);
  put(names[17] == early() || names[17][1] == '1');
  for (s = 0, i = 0; i < sizeof halves / sizeof halves[0]; i++) s = s * 31 + (unsigned)(halves[i] * 2);
  put(s);
  for (s = 0, i = 0; i < %d; i++) s = s * 31 + lookup(i);
  put(s);
  return 0;
}''' % N)
print('\n'.join(out))
