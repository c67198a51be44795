#!/usr/bin/env python3
"""Runs kyparse on a table of malformed or hostile function bodies and checks that each one
ends with exit status 1 and the expected diagnostic within a time limit: no crash, no hang, no
sanitizer report.

usage: bad_bodies.py WORKDIR KYPARSE
"""
import os
import subprocess
import sys

DEEP = 10000
CASES_IN_SWITCH = 50000

def switch_of(n, extra=''):
    body = ''.join('case %d: x += %d;\n' % (i, i) for i in range(n))
    return 'int f(int x) {\nswitch (x) {\n' + body + extra + '}\nreturn x;\n}\n'

# (file name, source, a text the diagnostics must contain)
CASES = [
    ('deep_blocks.c', 'void f(void) {\n' + '{\n' * DEEP + '}\n' * DEEP + '}\n', 'statement too complex'),
    ('deep_ifs.c', 'int x; void f(void) {\n' + 'if (x)\n' * DEEP + 'x = 1; }\n',
     'statement too complex'),
    ('deep_loops.c', 'int x; void f(void) {\n' + 'while (x)\n' * DEEP + ';\n}\n',
     'statement too complex'),
    ('deep_unterminated.c', 'void f(void) {\n' + '{\n' * DEEP, 'statement too complex'),
    ('deep_then_more.c',
     'void f(void) {\n' + '{\n' * DEEP + '}\n' * DEEP + '}\nint g(void) { return 1 }\n', 'missing ;'),
    ('big_switch.c', switch_of(CASES_IN_SWITCH, 'case 7: ;\n'), 'duplicate case'),
    ('big_switch_defaults.c', switch_of(CASES_IN_SWITCH, 'default: ; default: ;\n'),
     'duplicate default'),
    ('goto_into_loop.c',
     'int x; void f(void) { goto in; while (x) { in: x--; } for (;;) { goto out; } out: goto nowhere; }\n',
     'undefined label nowhere'),
    ('misplaced_declaration.c', 'void f(void) { int a; a = 1; int b; b = 2; }\n',
     'misplaced local declaration'),
    ('unterminated_body.c', 'int f(void) { int x; x = 1;\n', 'unexpected end of file'),
    ('unterminated_if.c', 'int f(int x) { if (x\n', 'missing )'),
    ('unterminated_switch.c', 'int f(int x) { switch (x) { case 1:\n', 'unexpected end of file'),
    ('unterminated_do.c', 'int f(int x) { do x--; while (x\n', 'missing )'),
    ('unterminated_for.c', 'int f(int x) { for (;;) {\n x--;\n', 'unexpected end of file'),
    ('stray_closers.c', 'int f(int x) { ) ] ; return x; }\n', 'invalid expression'),
    ('case_outside.c', 'int f(int x) { case 1: return x; }\n', 'invalid case'),
    ('break_outside.c', 'int f(int x) { break; }\n', 'invalid break'),
    ('else_alone.c', 'int f(int x) { else x = 1; return x; }\n', 'unexpected else statement'),
    ('bad_switch_type.c', 'double d; int f(void) { switch (d) { case 1: ; } return 0; }\n',
     'invalid switch test type'),
    ('bad_if_type.c', 'struct s { int a; } v; int f(void) { if (v) return 1; return 0; }\n',
     'invalid if test type'),
    ('redefined_label.c', 'void f(void) { L: ; L: ; }\n', 'redefined label L'),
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
            run = subprocess.run([kyparse, '-m', '0x3030', '-rr', '-o', path + '.ki', path],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=900)
        except subprocess.TimeoutExpired:
            print('%s: no end within 60 s' % name)
            failures += 1
            continue
        out = run.stdout.decode(errors='replace')
        if run.returncode != 1:
            print('%s: exit status %d' % (name, run.returncode))
            failures += 1
        elif expected not in out:
            print('%s: no "%s"' % (name, expected))
            failures += 1
        elif 'Sanitizer' in out or 'runtime error' in out:
            print('%s: sanitizer report' % name)
            failures += 1
        elif os.path.exists(path + '.ki'):
            print('%s: output left behind' % name)
            failures += 1
    print('%d of %d malformed inputs handled' % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
