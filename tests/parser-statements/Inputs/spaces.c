/* Functions whose parameters, pointer targets or locals carry @tiny, @near or @far. */
int tiny_arg(@tiny int a) { return a; }
int near_reg(register @near int a) { return a; }
int far_arg(@far int a) { return a; }
int pointer_arg(@tiny char *p) { return *p; }
int tiny_local(void) { @tiny int v = 1; return v; }
