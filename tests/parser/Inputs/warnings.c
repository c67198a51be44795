/* Holds an implicit int, a char initializer out of range and an oversized shift. */
x;
char c = 300;
int y = 1 << 40;
