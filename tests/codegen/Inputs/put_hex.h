/* Prints a name and a word in hexadecimal through put_text, the same line on the emulator and
   on the host, so that the two outputs compare. */
void put_hex(const char *name, unsigned int v)
{
  char text[32];
  int k, n = 0;
  while (name[n]) {
    text[n] = name[n];
    n++;
  }
  text[n++] = ' ';
  for (k = 0; k < 8; k++) text[n++] = "0123456789ABCDEF"[(v >> (28 - 4 * k)) & 15u];
  text[n++] = '\n';
  text[n] = 0;
  put_text(text);
}
