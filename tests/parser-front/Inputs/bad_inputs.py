#!/usr/bin/env python3
"""Runs kyparse on a table of malformed sources and checks that each one ends with exit
status 1 and the expected diagnostic: no crash, no hang, no sanitizer report.

usage: bad_inputs.py WORKDIR KYPARSE
"""
import os
import subprocess
import sys

DEEP = 5000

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
]


def main():
    work, kyparse = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for name, source, expected in CASES:
        path = os.path.join(work, name)
        with open(path, 'w') as f:
            f.write(source)
        try:
            r = subprocess.run([kyparse, '-o', path + '.out', path], capture_output=True,
                               text=True, errors='replace', timeout=900)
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
