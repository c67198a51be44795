/* Places a two-entry vector table; reset calls main, then loops. */
int main(void);
void reset(void) { main(); for (;;); }
__attribute__((section(".vectors"), used)) const void *const vectors[2] = { (void *)0x20004000, (void *)reset };
