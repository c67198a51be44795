/* Checks layouts at compile time: T declares an array of length 1 when its condition holds and -1
   otherwise, so a wrong size or offset is a declaration error. */
#define OFF(s, m) ((unsigned)&((struct s *)0)->m)
#define T(n, e) char n[(e) ? 1 : -1];
struct dbl { char c; double d; char e; };
/* The 3 and 5 bits would fit one byte, but the int field opens its own unit at offset 4, giving 8. */
struct ufld { char c:3; int i:5; };
struct zero { char a:3; int :0; char b:2; };
struct mixed { short s:4; char c:3; };
struct after { char x; short s:4; };
/* 30 + 3 bits exceed 32, so b needs a second int. */
struct spill { int a:30; int b:3; };
union ufl { char c:3; int i:20; };
struct flex { int n; char data[]; };
struct ptrs { char c; char *p; };
enum small { S0 = 0, S200 = 200 };
enum neg { N1 = -1, N200 = 200 };
enum wide { W = 70000 };
T(double_aligned_to_4, sizeof(struct dbl) == 16 && OFF(dbl, d) == 4 && OFF(dbl, e) == 12)
T(char_unit_then_int_unit, sizeof(struct ufld) == 8)
T(zero_width_closes_unit, sizeof(struct zero) == 2)
T(short_unit_then_char_unit, sizeof(struct mixed) == 4)
T(short_unit_aligned, sizeof(struct after) == 4)
T(unit_full_opens_next, sizeof(struct spill) == 8)
T(union_of_units, sizeof(union ufl) == 4)
T(flexible_member_adds_nothing, sizeof(struct flex) == 4 && OFF(flex, data) == 4)
T(far_pointer_member, sizeof(struct ptrs) == 8 && OFF(ptrs, p) == 4)
T(enum_sizes, sizeof(enum small) == 1 && sizeof(enum neg) == 2 && sizeof(enum wide) == 4)
