// Collects expansions at the edges of the rules, such as pastes that form no single token.
#define f(a) a*g
#define g(a) f(a)
#define PASTE(a, b) a ## b
#define MINUS -
#define DEC(x) x--
#define CMT / ## /
#define DEF \#define Z 5
#define LPAREN (
#define h(x) <x>
#define hl h LPAREN 1)
#define MAC 1
// f(2) gives 2*g, and that g then meets the (9) after the call.
source_call: f(2)(9)
multi_token_paste: PASTE(+, -) PASTE(1, .5e+x)
defined_outside_if: defined(MAC) defined NOPE defined ( MAC )
no_separating_blank: DEC(MINUS)
slash_paste: x CMT y
DEF
made_directive: Z
paren_from_rescan: hl
predefined: __TVLN__ __TRGT__
comment_kept: int /* c */ x; // end
empty_argument: PASTE(a, ) PASTE(, b) MINUS
after_empty_argument: MINUS
