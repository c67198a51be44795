# Writes an intermediate-file listing whose one statement is a product 'depth' levels deep,
# ((g1 + g4) * ((g2 + g5) * ...)), so that every level holds a register while the next one is
# evaluated and registers run out early; and a C main that runs it. Prints the expected exit code.
import sys

depth, listing, main_c = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def leaf(n):
    return '(leaf [0x06] {0 0x81 "g%d"} 0 0 1)' % n

tree = leaf(1)
value = 1
for d in range(1, depth + 1):
    a, b = d % 8 + 1, (d + 3) % 8 + 1
    tree = '(mul [0x06] (add [0x06] %s %s) %s)' % (leaf(a), leaf(b), tree)
    value = ((a + b) * value) & 0xFFFFFFFF

with open(listing, 'w') as f:
    f.write('header 0xcb 0x0c 0 0xff 0x07\ncstring "kyparse"\ncstring "V4.10.14"\n'
            'cstring "19 Dec 2012"\ncstring ""\nrec_file_name {0 0 "deep.c"}\n'
            'rec_function {0 0x84 "deep"} 0x0800 0\nrec_line_range 1 1\nrec_locals_end 0\n'
            'rec_registers 15 0 0\n')
    f.write('rec_expr (assign [0x06] (leaf [0x06] {0 0x81 "x"} 0 0 1) %s)\n' % tree)
    f.write('rec_return\nrec_function_end\n')
    for s in ['g%d' % i for i in range(1, 9)] + ['x']:
        f.write('rec_extern {0 0x81 "%s"} 0 0\n' % s)
    f.write('rec_public {0 0x84 "deep"} 0x0800 0\n')
with open(main_c, 'w') as f:
    f.write('int g1, g2, g3, g4, g5, g6, g7, g8, x;\nvoid deep(void);\n'
            'int main(void) { g1 = 1; g2 = 2; g3 = 3; g4 = 4; g5 = 5; g6 = 6; g7 = 7; g8 = 8;\n'
            '  deep(); return x & 0xff; }\n')
print(value & 0xFF)
