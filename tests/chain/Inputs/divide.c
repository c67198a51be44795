/* Integer arithmetic only: the runtime's division routines and nothing of its IEEE code. */
int main(void)
{
  volatile int a = 100, b = -7;
  return a / b + a % b + 30;  /* -14 + 2 + 30 */
}
