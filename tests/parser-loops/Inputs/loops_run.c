/* Loops the parser rewrites (while into for, hoisting, unrolling, strength reduction) and
   loops it must leave alone because a rewrite would change what they compute. Each function
   returns a value that shows the difference. */
void put(unsigned x);

int A[16];
int B[16];
int G;
int GI;
int *PG;
volatile int VOL;

static void fill(void) {
  int k;
  for (k = 0; k < 16; k++) { A[k] = k * 3 + 1; B[k] = 100 - k; }
}
static void bump(void) { G += 5; }
static void jump_gi(void) { GI += 3; }

/* while into for, then strength reduced */
int while_sum(int n) { int i, s = 0; i = 0; while (i < n) { s += A[i]; i++; } return s * 100 + i; }

/* the same with the variable set by its declaration, by the last of several declarators,
   and a declaration of another variable than the step's (no rewrite) */
int while_declared(int n) { int i = 0; int s = 0; while (s < n) { s += A[s]; s++; } return s * 100 + i; }
int while_declarators(int n) { int s = 1, i = n; while (i < 9) { s += A[i] * i; i += 2; } return s * 100 + i; }
int while_nested_block(int n) {
  int s = 0;
  { int i = n - 3; while (i < n) { s = s * 3 + A[i + 3]; i++; } s += i; }
  return s;
}

/* continue goes to the test of a while loop: the step must not run */
int while_continue(void) {
  int i, s = 0;
  i = 0;
  while (i < 10) { s += i; if (i == 3) { i = 7; continue; } i++; }
  return s * 100 + i;
}

/* a jump to the while loop must not run the assignment before it */
int while_label(int n) {
  int i = 0, s = 0;
  if (n) { i = 7; goto W; }
  i = 2;
W:
  while (i < 10) { s += i; i++; }
  return s * 100 + i;
}

/* the step carries a label that a goto in the body reaches */
int while_step_label(void) {
  int i, s = 0;
  i = 0;
  while (i < 10) { s += i; if (s > 20) goto S; s++; S: i++; }
  return s * 100 + i;
}

/* the step names a local of the body's block */
int while_block_local(void) {
  int i, s = 0;
  i = 0;
  while (i < 20) { int k = i & 3; s += k; i += k + 1; }
  return s * 100 + i;
}

/* locals declared in the body are set there each round, never before the loop, where they
   have no place (an unread array's initial copy named a global of its name): an array's or
   structure's initial copy, and a scalar's initialisation */
struct Pair { int x, y; };
int hoist_block_locals(void) {
  int k;
  unsigned s = 0;
  for (k = 0; k <= 3; k += 1) { int *l[2] = {&G, 0}; s += k; }
  for (k = 0; k <= 3; k += 1) { int *l[2] = {&G, 0}; s += *l[0] + k; }
  for (k = 0; k < 5; k++) { struct Pair p = {1, 2}; int z = 3; p.x += k; s = s * 3 + z + p.x + p.y; }
  do { int t[3] = {1, 2, 3}; s += t[k & 1]; } while (--k > 0);
  do { int u[2] = {4, 5}; s++; } while (++k < 3);
  return s;
}

/* hoisting: k = a[0] reads memory the loop stores to */
int hoist_store(void) {
  int a[10], i, k = 0;
  for (i = 0; i < 10; i++) a[i] = i;
  for (i = 0; i < 10; i++) { k = a[0]; a[i] = k + 1; a[0] = a[0] + i; }
  return a[9] * 1000 + a[0] * 10 + k;
}

/* hoisting: the element read is one the loop stores to */
int hoist_element(void) {
  int i, k = 0;
  for (i = 0; i < 10; i++) { k = A[0]; A[i] = k + 1; }
  return A[9] * 100 + k;
}

/* hoisting through a pointer that aliases the array stored to */
int hoist_alias(int *p, int *q) {
  int i, k = 0, s = 0;
  for (i = 0; i < 6; i++) { k = *p; *q = k + i; s += k; }
  return s;
}

/* hoisting: an invariant product leaves a do loop; a global read beside a call stays */
int hoist_do(int n) {
  int k, s = 0, c = 5;
  do { k = n * 2; s += k; } while (--c > 0);
  return s + k;
}
int hoist_call(void) {
  int i, k = 0, s = 0;
  G = 1;
  for (i = 0; i < 4; i++) { k = G; bump(); s += k; }
  return s * 100 + k;
}

/* The inner loop's reduction leaves the outer counter with no use in its body: its test still
   compares it, so its setup and step stay (they went, and the loop never ended). */
int nested_cell;
int nested_pointers(void) {
  int *l[2][2];
  int i, j;
  for (i = 0; i < 2; i++) { for (j = 0; j < 2; j++) l[i][j] = &nested_cell; }
  return (l[0][0] == &nested_cell) + (l[0][1] == &nested_cell) + (l[1][0] == &nested_cell) +
         (l[1][1] == &nested_cell);
}

/* unrolled loops: the variable's value after the loop, counts 0 and 1 */
int unroll_sum(void) {
  int i, x = 0;
#pragma unroll 64
  for (i = 0; i < 4; i++) x += i;
  return x * 100 + i;
}
int unroll_once(void) { int i, x = 7; for (i = 0; i < 1; i++) x++; return x * 100 + i * 10; }
int unroll_none(void) { int i, x = 7; for (i = 5; i < 5; i++) x++; return x * 100 + i; }
/* the first expression sets more than the variable, which nothing reads after the loop */
int unroll_first_comma(void) { int i, x; for (i = 0, x = 1; i < 1; i++) x += 4; return x; }
int unroll_down(void) {
  int i, x = 0;
#pragma unroll 64
  for (i = 6; i >= 2; i--) x = x * 3 + i;
  return x * 100 + i;
}

/* the relation compares unsigned: -2 < 3u is false, the loop never runs */
int unroll_unsigned_compare(void) {
  int i, x = 0;
#pragma unroll 100
  for (i = -2; i < 3u; i++) x += 1;
  return x * 1000 + i + 500;
}

/* a char counter to 300 wraps before it gets there: only the return ends this loop */
int char_to_300(void) {
  char c;
  int n = 0;
#pragma unroll 100000
  for (c = 0; c < 300; c++) { if (++n == 500) return n; }
  return -1;
}

/* u <= 0xFFFFFFFFu holds for every u */
int unsigned_forever(void) {
  unsigned u;
  int n = 0;
#pragma unroll 100000
  for (u = 0xFFFFFFF0u; u <= 0xFFFFFFFFu; u++) { if (++n == 40) return n + (int)(u & 0xFF); }
  return -1;
}

/* far more iterations than any unrolled copy would be allowed to make */
int unroll_huge(void) {
  int i, x = 0;
#pragma unroll 2000000000
  for (i = 0; i < 100000; i++) x += i & 7;
  return x;
}

/* a switch in the body: its case labels would repeat in every copy */
int unroll_switch(void) {
  int i, x = 0;
#pragma unroll 100
  for (i = 0; i < 3; i++) switch (i) { case 0: x += 1; break; case 1: x += 10; break; default: x += 100; }
  return x;
}

/* a case label inside the body */
int unroll_case(int n) {
  int i = 1, x = 0;
#pragma unroll 100
  switch (n) {
  case 0:
    for (i = 0; i < 3; i++) {
  case 1:
      x += 10;
    }
  }
  return x;
}

#pragma unroll

/* the loop variable changes behind the loop's back through a pointer */
int address_taken(void) {
  int a[12], i, s = 0;
  int *pi = &i;
  for (i = 0; i < 12; i++) a[i] = i;
  for (i = 0; i < 10; i++) { s += a[i]; if (i == 3) *pi = 6; }
  return s * 100 + i;
}
int address_taken_unroll(void) {
  int i, x = 0;
  int *pi = &i;
#pragma unroll 100
  for (i = 0; i < 6; i++) { x += i; if (i == 1) *pi += 2; }
  return x * 100 + i;
}

/* a file-scope loop variable the called function changes */
int global_call(void) {
  int s = 0;
  for (GI = 0; GI < 12; GI++) { s += A[GI]; jump_gi(); }
  return s * 100 + GI;
}

/* a file-scope loop variable changed through a pointer (its address is taken only below) */
int global_pointer(void) {
  int s = 0;
  for (GI = 0; GI < 12; GI++) { s += B[GI]; *PG += 1; }
  return s * 100 + GI;
}
void take_gi(void) { PG = &GI; }

/* the variable is read after the loop: its removal would lose the count */
int count_after(void) {
  int i, n = 0;
  for (i = 0; n < 100; i++) n += A[i];
  return i;
}

/* a variant base: the index becomes a temporary and the test may compare it instead */
int variant_base(int *p) {
  int i, s = 0;
  for (i = 0; i < 6; i++) { s += p[i]; p++; }
  return s;
}
int variant_base_offset(int *p, int k) {
  int i, s = 0;
  for (i = 0; i < 5; i++) { s += p[i + k]; p++; }
  return s;
}

/* nested loops, a downward loop and two arrays stepped together */
int nested(void) {
  int i, j, s = 0;
  for (j = 0; j < 4; j++)
    for (i = 0; i < 4; i++) s += A[j * 4 + i] * B[i];
  for (i = 15; i > 0; i--) s += A[i] - B[i - 1];
  return s;
}
int dead_after(void) {
  int i, s = 0;
  for (i = 0; i < 16; i++) s += A[i] + B[i];
  return s;
}

/* a goto into the body of a loop that would otherwise be strength reduced or unrolled */
int goto_into(int n) {
  int i, s = 0;
  i = n;
  if (n > 2) goto IN;
  for (i = 0; i < 8; i++) {
  IN:
    s += A[i];
  }
  return s * 100 + i;
}
int goto_into_unrolled(int n) {
  int i = n, x = 0;
#pragma unroll 64
  if (n) goto IN;
  for (i = 0; i < 4; i++) {
  IN:
    x += i;
  }
  return x * 100 + i;
}
#pragma unroll

/* the variable of a reduced loop is dead on one path after the loop and read on the other */
int dead_one_path(int *p, int c) {
  int i, s = 0;
  for (i = 0; i < 6; i++) { s += p[i]; p++; }
  if (c) return s;
  return s + i;
}
/* ... and read again by the next round of an enclosing loop before it is set */
int dead_outer(int *p) {
  int i = 0, j, s = 0;
  for (j = 0; j < 3; j++) {
    s += i;
    for (i = 0; i < 2; i++) { s += p[i]; p++; }
  }
  return s;
}
/* ... and set again before any read: it may go */
int dead_reset(int *p) {
  int i, s = 0;
  for (i = 0; i < 4; i++) { s += p[i]; p++; }
  i = 2;
  return s + i;
}

/* the test steps the variable too */
int test_steps(void) {
  int i, s = 0;
  for (i = 0; i++ < 10; i++) s += A[i];
  return s * 100 + i;
}

/* the variable's address is taken after the loop, and an enclosing loop runs it again with a
   pointer that changes the variable from the body */
int late_address(void) {
  int i, j, s = 0, *p = 0;
  for (j = 0; j < 3; j++) {
    for (i = 0; i < 8; i++) { s += A[i]; if (p && i == 2) *p = 5; }
    p = &i;
  }
  return s;
}
int late_address_unroll(void) {
  int i, j, s = 0, *p = 0;
#pragma unroll 100
  for (j = 0; j < 2; j++) {
    for (i = 0; i < 4; i++) { s += i * 10; if (p && i == 1) *p = 2; }
    p = &i;
  }
  return s;
}
#pragma unroll

/* a volatile loop variable */
int volatile_counter(void) {
  int x = 0;
#pragma unroll 64
  for (VOL = 0; VOL < 5; VOL++) x += VOL;
  return x;
}

int main(void) {
  int arr[12], i;
  fill();
  for (i = 0; i < 12; i++) arr[i] = i * i;
  put(while_sum(0)); put(while_sum(7));
  put(while_continue());
  put(while_declared(0)); put(while_declared(6)); put(while_declarators(2)); put(while_declarators(12));
  put(while_nested_block(0)); put(while_nested_block(5));
  put(while_label(0)); put(while_label(1));
  put(while_step_label());
  put(while_block_local());
  put(hoist_store());
  put(hoist_block_locals());
  put(hoist_element()); fill();
  put(hoist_alias(&arr[2], &arr[2])); put(hoist_alias(&arr[3], &arr[4]));
  put(hoist_do(4));
  put(hoist_call()); put(G);
  put(unroll_sum()); put(unroll_once()); put(unroll_none()); put(unroll_down()); put(unroll_first_comma());
  put(unroll_unsigned_compare());
  put(char_to_300()); put(unsigned_forever());
  put(unroll_huge());
  put(unroll_switch()); put(unroll_case(0)); put(unroll_case(1)); put(unroll_case(2));
  put(address_taken()); put(address_taken_unroll());
  put(global_call());
  take_gi();
  put(global_pointer());
  put(count_after());
  put(variant_base(arr)); put(variant_base_offset(arr, 1));
  put(nested()); put(dead_after());
  put(volatile_counter());
  put(goto_into(1)); put(goto_into(5));
  put(goto_into_unrolled(0)); put(goto_into_unrolled(2));
  put(dead_one_path(arr, 0)); put(dead_one_path(arr, 1));
  put(dead_outer(arr)); put(dead_reset(arr));
  put(test_steps());
  put(late_address()); put(late_address_unroll());
  put(nested_pointers());
  return 0;
}
