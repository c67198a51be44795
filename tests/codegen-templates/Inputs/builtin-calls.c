/* Builtins that are not coded inline are called as ordinary functions and need their symbols. */
double @builtin fabs(double);
int @builtin strlen(const char *);
double d_abs(double x) { return fabs(x); }
int length(const char *s) { return strlen(s); }
