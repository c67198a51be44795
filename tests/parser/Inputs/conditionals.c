#define ONE 1
#define EMPTY
#if 0
wrong
#elif ONE
first_true_elif
#elif 1
wrong
#else
wrong
#endif
#if ONE - 1
wrong
#else
else_part
#endif
#ifdef ONE
#  ifndef ONE
wrong
#  else
nested_taken
#  endif
#endif
#if NOT_DEFINED == 0 && !NOT_DEFINED
undefined_name_is_zero
#endif
#if defined ONE && defined(EMPTY) && !defined NOPE && defined(__LINE__) && defined defined
defined_forms
#endif
#if (1 ? 2 : 3) == 2 && (7 / 2) == 3 && (-7 % 3) == -1 && (1 << 4) == 0x10 && 077 == 63 && 'A' == 65
arithmetic
#endif
#if 0
#bogus directive in skipped text
#if also skipped with an "unbalanced quote
#error not reported
#endif
#else
after_skipped
#endif
