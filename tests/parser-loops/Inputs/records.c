/* Loops as the intermediate file shows them after rewriting. */
int a[100];
int f1(int);
int sum(void) { int i, s = 0; for (i = 0; i < 100; i++) s += a[i]; return s; }
int unrolled(void) {
  /* Four passes add 0, 1, 2 and 3, so the result is 6. */
  int i, x = 0;
#pragma unroll 64
  for (i = 0; i < 4; i++) x += i;
  return x;
}
/* The body runs before the first test, so hoisted(3, 0) still makes one pass and returns 6. n
   doesn't change, so k is the same in each pass. */
int hoisted(int n, int c) { int k, s = 0; do { k = n * 2; s += k; } while (--c > 0); return s; }
#pragma unroll 0
/* Pass 0 raises a[0] by one, so k must be read again: from a[0] = 0 the result is 1. */
int kept(void) { int i, k = 0; for (i = 0; i < 10; i++) { k = a[0]; a[i] = k + 1; } return k; }
int converted(int n) { int i; i = 0; while (i < n) { a[i] = 0; i++; } return 0; }
int declared(int n) { int i = 0; while (i < n) { a[i] = 0; i++; } return 0; }
int count_after(int n) { int i; for (i = 0; n < 100; i++) n += a[i]; return i; }
int dead_after(void) { int i, s = 0; for (i = 0; i < 100; i++) s += a[i]; return s; }
int called(void) { int i, x = 0; for (i = 0; i < 1; i++) x += f1(i); return x; }
int once(void) { int i, x = 7; for (i = 0; i < 1; i++) x++; return x + i; }
/* 5 < 5 fails at once, so the result is 7 + 5 = 12. */
int never(void) { int i, x = 7; for (i = 5; i < 5; i++) x++; return x + i; }
/* i and p both advance, so pass i reads element 2 * i of the caller's array, up to element 10. */
int variant_dead(int *p) { int i, s = 0; for (i = 0; i < 6; i++) { s += p[i]; p++; } return s; }
int variant_live(int *p) { int i, s = 0; for (i = 0; i < 6; i++) { s += p[i]; p++; } return s + i; }
int variant_sum(int *p, int k) { int i, s = 0; for (i = 0; i < 5; i++) { s += p[i + k]; p++; } return s; }
