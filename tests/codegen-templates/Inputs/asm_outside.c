/* Assembly blocks between functions: code and data written in assembly, used from C. Each line
   of a block is a line of its own in the generated assembly, also the last one before the next
   function or object. The host's gcc build (the reference) has the same routines in C. */
void put(unsigned x);

#ifdef __GNUC__
int seven(void) { return 7; }
int twice_plus(int x, int y) { return 2 * x + y; }
int pair[2] = {11, 22};
#else
#asm
	xdef	_seven
_seven:
	movs	r0,#7	; the answer
	bx	lr
#endasm
int seven(void);
#asm
	xdef	_twice_plus
_twice_plus:
	lsls r0,r0,#1
	adds r0,r0,r1
	bx lr
	switch	.data
	align	4
	xdef	_pair
_pair:	dc.l	11,22
#endasm
int twice_plus(int x, int y);
extern int pair[2];
#endif

int after_block = 5;

int main(void) {
  put(seven());
  put(twice_plus(20, 3));
  put(pair[0] + pair[1] + after_block);
  return 0;
}
