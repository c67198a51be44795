/*
 * Shows how the preprocessor evaluates constant expressions: a group whose condition holds leaves
 * its word in the output, so the surviving words record the dialect's comparison, shift, size and
 * overflow rules. Groups without an alternative leave nothing when false.
 */
#if -1 < 1u
/* Survives when operands compare by value; converting -1 to unsigned would select the other word. */
mixed_compare_true
#else
mixed_compare_false
#endif
#if -1 == 0xFFFFFFFF
minus_one_equals_all_ones
#else
minus_one_differs_from_all_ones
#endif
#if (1 << 33) == 2 && (1 << 32) == 1
shift_count_modulo_32
#endif
#if sizeof(long long) == 4 && sizeof(long) == 4
long_long_is_long
#endif
#if sizeof(double) == 8
double_8
#elif sizeof(double) == 4
double_4
#endif
#if sizeof(char *) == 2 && sizeof(void (*)(void)) == 2
pointers_2
#elif sizeof(char *) == 4 && sizeof(void (*)(void)) == 4
pointers_4
#endif
#if sizeof(@far char *) == 4 && sizeof(@tiny char *) == 1
space_classes
#endif
#if '\377' < 0
plain_char_signed
#else
plain_char_unsigned
#endif
#if (-2147483647 - 1) / -1 == -2147483647 - 1 && (-2147483647 - 1) % -1 == 0
int_min_by_minus_one_wraps
#endif
#if 2147483647 + 1 == -2147483647 - 1 && 0xFFFFFFFF + 1 == 0
overflow_wraps
#endif
#if 0b101 == 5 && 0B11 == 3
binary_constants
#endif
#if sizeof(1.5f) == 4 && sizeof(1.5) == 8 && sizeof(1.5L) == 8
real_suffixes
#endif
#if sizeof(1.5) == 4
all_reals_single
#endif
#if sizeof("abc" "de") == 6
joined_strings
#endif
