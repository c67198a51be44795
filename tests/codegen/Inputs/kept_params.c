/* Calls kept_big of kept_params.lst: 42 when its result is right. */
int kept_big(int a, int b, int c, int d);

int main(void) { return kept_big(1, 20, 300, 4000) == 4321 ? 42 : 1; }
