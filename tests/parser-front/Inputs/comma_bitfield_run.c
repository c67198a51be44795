/* A comma whose right operand is a bit-field gives the field's value, typed as the field
   promotes: stored, passed, combined and tested as such (the comma kept the field's own type,
   which the code generator has no code for). */
void put(unsigned x);

struct S { unsigned b:2; unsigned u:3; int x; } gs;
struct T { unsigned b9:9; unsigned u8:8; } gt;
int gi, gj;

int main(void) {
  gs.b = 3; gs.u = 5; gt.b9 = 300; gt.u8 = 0xAB;
  gi = (gj = 1, gs.b); put(gi);
  gi = (gj++, gs.u); put(gi);
  put((gj = 2, gs.u));
  put((gj = 3, gt.b9));
  put((unsigned)((gj *= 5), gt.u8));
  gi = (gj = 1, gs.b) + 3; put(gi);
  gi = (gj++, gs.u) | 3; put(gi);
  gi = (gj++, gs.u) & 0x100; put(gi);
  if ((gj = 1, gs.b) & 3) gi = 1; else gi = 2; put(gi);
  gi = ((gj = 7, gs.u) == 5) ? 10 : 20; put(gi);
  gi = gj ? (gj--, gs.b) : (gj++, gt.u8); put(gi);
  put(gj);
  return 0;
}
