/* Macro expansion cases on which kyparse and the standard preprocessor agree. Each case is one
   labelled output line; layout does not count, tokens do. */
#define OBJ 42
#define EMPTY
#define F(x) (x * 2)
#define G(x, y) x ## y
#define STR(x) #x
#define XSTR(x) STR(x)
#define SELF SELF + 1
#define A B
#define B A
#define CALL(f, x) f(x)
#define TWICE(x) x x
#define H(x) F(x) + F(F(x))
#define CAT3(a, b, c) a ## b ## c
#define PAREN (1)
#define NEST(x) x
#define q(x) x
#define r(x, y) x ## y
#define str(s) # s
#define xstr(s) str(s)
#define INCFILE(n) vers ## n
#define hash_hash # ## #
#define mkstr(a) # a
#define in_between(a) mkstr(a)
#define join(c, d) in_between(c hash_hash d)
#define LP (
#define AP(x, y) x y
#define W(x) [x]
#define NOARGS() done
#define FN_ALIAS F
#define PASTE_OBJ(x) x ## OBJ
#define SWAP(a, b) b a
#define COMMA ,
#define ARGS2(a, b) <a|b>
#define EXPAND_ARGS(x) ARGS2(x)
#define PASTE_TWICE(x, y) x ## y ## x ## y
object: OBJ EMPTY OBJ
call: F(3) F((1,2)) F(F(1))
paste: G(foo, bar) G(1, 2) G(x, OBJ)
stringize: STR(a  b   c) STR("q\n") STR('\'') XSTR(OBJ)
self: SELF
mutual: A B
argument_call: CALL(F, 5) CALL(NEST, OBJ)
argument_twice: TWICE(OBJ) H(2)
paste_chain: CAT3(a, b, c) CAT3(1, 2, 3)
not_a_call: F PAREN NEST(F)(4)
rescan_call: q(q)(1) NEST(NEST)(NEST(7))
paste_unexpanded: r(x, y) r(1, OBJ)
stringize_expanded: xstr(INCFILE(2).h) str(strncmp("abc\0d", "abc", '\4') == 0)
double_hash: join(x, y)
call_over_lines: F(
  9) AP(a,
  b) after
nested_argument: W(NEST(NEST(1)))
paren_from_macro: NEST(LP) 1)
empty_parameter_list: NOARGS() NOARGS ()
alias_call: FN_ALIAS(5)
paste_object: PASTE_OBJ(my)
swap: SWAP(1, 2) SWAP((a, b), c)
comma_argument: ARGS2(COMMA, x)
comments_in_call: F(/* c */ 3 /* d */)
stdc: __STDC__
paste_arguments: PASTE_TWICE(a b, c d) PASTE_TWICE(1, 2)
#define FN(x) <x>
name_at_line_end: FN
#define AFTER_NAME 1
name_before_directive: AFTER_NAME
paren_on_next_line: FN

  (3)
#define GLUE2(a, b) a ## b
#define GLUE(a, b) GLUE2(a, b)
#define UV(x) <x>
#define NEG -1
#define POS +
#define HEXE 0xe
pasted_call_name: GLUE(U, V)(3) GLUE2(U, V)(9)
joined_minus: -NEG
joined_plus: +POS
joined_number: HEXE+1
