/* Constant comparisons under -sa follow the usual conversions: unsigned char and unsigned
   short constants become int, unsigned int and unsigned long make the comparison unsigned.
   Each check is an array whose size turns negative when the comparison folds wrongly. */
#define CHECK(name, e) extern int name[(e) ? 1 : -1]
CHECK(uchar_promotes_to_int, -5 < (unsigned char)7);
CHECK(uchar_on_the_left, (unsigned char)7 >= -5);
CHECK(ushort_promotes_to_int, (unsigned short)1 > -1);
CHECK(ushort_equal_to_negative_int, (unsigned short)65535 != -1);
CHECK(uint_converts, -1 > 1u);
CHECK(ulong_converts, (unsigned long)1 < -1);
CHECK(signed_compare, -5 < 3);
int defines_an_object;  /* -sa wants one */
