/* A comma whose right operand is a bit-field gives the field's value, typed as the field
   promotes: stored, passed, combined and tested as such (the comma kept the field's own type,
   which the code generator has no code for). The parser makes such a comma itself from a field
   assigned a chained zero, f = (g = 0): (g = 0, f = 0). */
void put(unsigned x);

struct S { unsigned b:2; unsigned u:3; int x; } gs;
struct T { unsigned b9:9; unsigned u8:8; } gt;
int gi, gj;

int zero_through_param(int q) { return (gs.u = (q &= 0)); }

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
  gs.u = 6; gi = (gs.u = (gj = 0)); put(gi); put(gs.u);
  gs.b = 1; gj = 9; put((gs.b = (gj &= 0))); put(gs.b);
  gt.u8 = 7; gj = 3; gi = 4 + (gt.u8 = (gj *= 0)); put(gi);
  gs.u = 5; gj = 2; gi = 7; gi = (gj |= (gs.u = (gi, (gi &= 0)))) || gj; put(gi); put(gs.u);
  gs.u = 5; put(zero_through_param(77)); put(gs.u);
  return 0;
}
