/* A cast to a narrower type retypes the operator below it instead of wrapping it, so
   (unsigned char)(~x) is a ~ node of type unsigned char. Folds and rewrites that look at an
   operand's operator must not reach through such a node to its operands: each line below
   would then lose the narrowing. The values are globals, so nothing folds to a constant. */
void put(unsigned x);
typedef unsigned char UC;
typedef unsigned short US;
typedef signed char SC;

UC a = 200, b = 100, g_UC1 = 255;
SC g_SC1 = -25;
short g_short1 = 7;
struct S { UC m; } ga[2] = {{1}, {3}};
unsigned gu = 0x80000000u;
int gi = 5;

int main(void) {
  /* ~~x, -(-x) and -(a - b) */
  put(~((UC)(~ga[1].m)));
  put(~((UC)(~g_UC1)));
  put(~((US)(~g_short1)));
  put(-((SC)(-g_UC1)));
  put(-((UC)(g_UC1 - g_SC1)));
  /* the same width, another signedness: ~(int)~u is an int, u is not */
  put(~(int)~gu < 0);
  put(-(int)-gu < 0);
  /* rewrites of two operands with the same operator */
  put((UC)(-a) + (UC)(-b));
  put((UC)(-a) * (UC)(-b));
  put((UC)(~a) & (UC)(~b));
  put((UC)(~a) | (UC)(~b));
  put((UC)(a * 3) + (UC)(a * 5));
  put((UC)(a & 3) | (UC)(a & 5));
  put((UC)(a << 3) | (UC)(b << 3));
  put((UC)(a * 7) - (UC)(a * 3));
  /* constants gathered: C - (y + K), (x + K) + y, (x << K2) << K1 */
  put(1 - (UC)(a + 100));
  put((UC)(a + 100) + (UC)(b + 200));
  put((UC)(a << 2) << 3);
  /* x = x op y as x op= y, x = ~x as a self operator: not when the cast narrows below x */
  gi = (UC)(gi + 300); put(gi);
  gi = (SC)(gi * 3); put(gi);
  gi = (US)(gi | 0x70000); put(gi);
  gu = (US)(gu ^ 5); put(gu);
  gi = (UC)(~gi); put(gi);
  gi = (SC)(-gi); put(gi);
  gi = 5;
  /* unnarrowed operands still fold, and agree */
  put(~~gi + -(-gi) + -(gi - 2));
  put(~((int)~gi) + -((int)-gi));
  return 0;
}
