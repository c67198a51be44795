#!/usr/bin/env python3
"""Runs kyparse on a table of malformed sources and checks that each one ends with exit
status 1 and the expected diagnostic: no crash, no hang, no sanitizer report.

usage: bad_inputs.py WORKDIR KYPARSE
"""
import os
import subprocess
import sys

DEEP = 5000
RECIPE = ['-m', '0x3030', '-rr']


def spread(items, separator, per_line=40):
    """items joined by separator, a line break after every per_line of them (lines have a limit)."""
    return (separator + '\n').join(separator.join(items[i:i + per_line])
                                   for i in range(0, len(items), per_line))


def doubling(levels):
    """A macro whose expansion doubles at every one of the levels."""
    return ('#define X0 a\n' + ''.join('#define X%d X%d+X%d\n' % (i, i - 1, i - 1)
                                       for i in range(1, levels + 1)) +
            'int a; int f(void) { return X%d; }\n' % levels)

# (file name, source, a text the diagnostics must contain)
CASES = [
    ('deep_parens.c', 'int x = ' + '(' * DEEP + '1' + ')' * DEEP + ';\n', 'expression too complex'),
    ('deep_paren_lines.c', 'int x = ' + '(\n' * 20000 + '1' + ')\n' * 20000 + ';\n',
     'expression too complex'),
    ('deep_unary.c', 'int x = ' + '- ' * 3000 + '1;\n', 'expression too complex'),
    ('deep_casts.c', 'int x = ' + '(int)' * 3000 + '1;\n', 'too complex'),
    ('deep_conditional.c', 'int x = ' + '1 ? ' * 3000 + '1' + ' : 0' * 3000 + ';\n',
     'expression too complex'),
    ('deep_declarator.c', 'int ' + '(' * DEEP + 'x' + ')' * DEEP + ';\n', 'declaration too complex'),
    ('deep_struct_lines.c', 'struct a {\n' * 3000 + 'int x;\n' + '} y;\n' * 3000,
     'declaration too complex'),
    ('deep_prototypes.c', 'int f(' + 'int (*)(' * 2000 + 'int' + ')' * 2000 + ');\n',
     'declaration too complex'),
    ('huge_decimal.c', 'int x = 99999999999999999999999999999;\n', 'integer constant too large'),
    ('huge_wrap.c', 'int x = 5000000000;\n', 'integer constant too large'),
    ('huge_hex.c', 'int y = 0x123456789abcdef;\n', 'integer constant too large'),
    ('huge_octal.c', 'int y = 0777777777777;\n', 'integer constant too large'),
    ('huge_binary.c', 'int y = 0b111111111111111111111111111111111;\n', 'integer constant too large'),
    ('huge_exponent.c', 'double d = 1e400;\n', 'exponent overflow in real'),
    ('huge_array.c', 'int a[1000000][1000000];\n', 'invalid array dimension'),
    ('huge_struct.c', 'struct s { char c[0x7fffffff]; char d[0x7fffffff]; char e[0x7fffffff]; };\n',
     'struct/union size too large'),
    ('unterminated_struct.c', 'struct s { int a;\n', 'missing } in struct/union definition'),
    ('unterminated_enum.c', 'enum e { A, B\n', 'missing } in enum definition'),
    ('unterminated_init.c', 'int a[] = { 1, 2,\n', 'missing }'),
    ('unterminated_params.c', 'int f(int a, \n', 'bad proto argument type'),
    ('unterminated_string.c', 'char *s = "abc\n', 'unbalanced "'),
    ('unterminated_char.c', "int c = 'a\n", "unbalanced '"),
    ('unterminated_array.c', 'int a[3\n', 'missing ]'),
    ('unterminated_body.c', 'int f(void) { int x;\n', 'unexpected end of file'),
    ('malformed_abstract.c', 'int (*)[;\n', 'missing ]'),
    ('malformed_suffix.c', 'int *[3] x;\n', 'missing name in declaration'),
    ('malformed_params.c', 'int f(,);\n', 'missing )'),
    ('malformed_void.c', 'int f(void, int);\n', 'bad void argument'),
    ('stray_tokens.c', ') ] } { [ ( ; , . -> ++ -- 1 2 3 "s" \'c\'\n', 'missing name in declaration'),
    ('bad_characters.c', 'int x = $ 1;\n', 'bad character $'),
    ('control_characters.c', ''.join(chr(c) for c in range(1, 32) if c not in (9, 10, 13)) + '\n',
     'bad character'),
    ('bitfields.c', 'struct s { int a:40; float f:3; int b:-1; };\n', 'invalid bitfield type'),
    ('too_many_spaces.c', ''.join('int @s%d x%d;\n' % (i, i) for i in range(12)),
     'too many space modifiers'),
    ('only_hash_if.c', '#if (\n#endif\n', 'invalid expression'),
    ('self_member.c', 'struct a { struct a inner; int x; } v;\n', 'embedded usage of tag name a'),
    ('member_cycle.c', 'struct b; struct a { struct b x[2]; }; struct b { struct a y; } v;\n',
     'struct/union size unknown'),
    # Long chains make trees as tall as they are long; every later pass walks them recursively.
    # Compiled with the flow analysis on, as the pass recipe does.
    ('long_sum.c', 'int a; int f(void) { return ' + spread(['a'] * 120000, '+') + '; }\n',
     'expression too complex', RECIPE),
    ('long_member_chain.c', 'struct s { struct s *n; int v; };\nint f(struct s *p) { return p' +
     spread(['->n'] * 200000, '') + '->v; }\n', 'expression too complex', RECIPE),
    ('long_arguments.c', 'int g(); int a; void f(void) { g(' + spread(['a'] * 20000, ',') +
     '); }\n', 'expression too complex', RECIPE),
    ('long_comma.c', 'int a; void f(void) { ' + spread(['a++'] * 120000, ',') + '; }\n',
     'expression too complex', RECIPE),
    ('long_condition.c', 'int a, b; void f(void) { while (' + spread(['a < b'] * 50000, '||') +
     ') a++; }\n', 'expression too complex', RECIPE),
    # Macros that double at every level: 2^20 operands, and 2^40, which no memory holds; and an
    # argument doubled at every one of 40 nested calls.
    ('doubling_macro.c', doubling(20), 'macro expansion too large', RECIPE),
    ('doubling_macro_40.c', doubling(40), 'macro expansion too large', RECIPE),
    ('doubling_arguments.c', '#define D(x) x+x\nint a; int f(void) { return ' + 'D(' * 40 + 'a' +
     ')' * 40 + '; }\n', 'macro expansion too large', RECIPE),
]


def main():
    work, kyparse = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for name, source, expected, *options in CASES:
        path = os.path.join(work, name)
        with open(path, 'w') as f:
            f.write(source)
        try:
            r = subprocess.run([kyparse] + (options[0] if options else []) + ['-o', path + '.out', path],
                               capture_output=True, text=True, errors='replace', timeout=900)
        except subprocess.TimeoutExpired:
            print('%s: hangs' % name)
            failures += 1
            continue
        problems = []
        if r.returncode != 1:
            problems.append('exit status %d' % r.returncode)
        if expected not in r.stderr:
            problems.append('no "%s"' % expected)
        for bad in ('AddressSanitizer', 'runtime error', 'LeakSanitizer'):
            if bad in r.stderr:
                problems.append(bad)
        if problems:
            failures += 1
            print('%s: %s\n%s' % (name, ', '.join(problems), r.stderr[:2000]))
    print('%d of %d malformed inputs handled' % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
