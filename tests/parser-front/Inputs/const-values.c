/* T sizes an array 1 when its condition holds and -1 otherwise, so a line compiles only if its
   reads fold to a true constant. */
#define T(n, e) char n[(e) ? 1 : -1];
/* t[2] gets no initializer and is 0. */
static const int t[3] = {1, 2};
const int k = 7;
const char str[] = "hey";
struct cs { char a; int b; short c[2]; };
const struct cs cs1 = { 3, 9, { 5 } };
struct bits { unsigned lo:3; unsigned hi:5; int after; };
const struct bits b1 = { 5, 17, -4 };
const int m2[2][2] = { { 1, 2 }, { 3, 4 } };
union fi { float f; int i; };
/* Read as an int, the bits of 1.0f are 0x3F800000, not 1. */
const union fi pun = { 1.0f };
volatile const int vk = 3;
T(missing_elements_are_zero, t[1] + t[2] == 2)
T(string_literal_index, "abc"[1] == 'b' && "abc"[3] == 0)
T(const_scalar, k * 2 == 14)
T(const_string_array, str[1] == 'e' && str[3] == 0)
T(members_past_padding, cs1.a == 3 && cs1.b == 9 && cs1.c[0] == 5 && cs1.c[1] == 0)
T(bit_fields_of_one_unit, b1.lo == 5 && b1.hi == 17 && b1.after == -4)
T(nested_arrays, m2[1][0] == 3 && m2[0][1] == 2)
T(string_index_past_end, "abc"[4] == 0)
T(union_member_is_read, pun.i == 1)
T(volatile_is_read, vk == 3)
