#!/usr/bin/env python3
"""Folds a table of constant expressions with kyparse and with arm-none-eabi-gcc and compares
the 32-bit results.

Table lines: '%' followed by a declaration goes into both sources before the expressions;
'#' starts a comment; any other non-empty line is one constant expression. gcc gives each
value as the initializer of an unsigned int; kyparse checks each one in an `#if` against
gcc's value (XOR in unsigned arithmetic, so signedness cannot hide a difference). Exit status
0 when every value agrees; the mismatches are listed otherwise.

usage: compare_with_gcc.py TABLE WORKDIR KYPARSE [kyparse options...]
"""
import os
import re
import subprocess
import sys


def main():
    table, work, kyparse = sys.argv[1], sys.argv[2], sys.argv[3]
    options = sys.argv[4:]
    os.makedirs(work, exist_ok=True)
    prelude, exprs = [], []
    with open(table) as f:
        for line in f:
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            if line.startswith('%'):
                prelude.append(line[1:].strip())
            else:
                exprs.append(line.strip())

    gcc_c = os.path.join(work, 'gcc.c')
    with open(gcc_c, 'w') as f:
        f.write('\n'.join(prelude) + '\n')
        for i, e in enumerate(exprs):
            f.write('unsigned int v%d = (unsigned int)(%s);\n' % (i, e))
    gcc_s = os.path.join(work, 'gcc.s')
    subprocess.run(['arm-none-eabi-gcc', '-mcpu=cortex-m0', '-mthumb', '-fsigned-char', '-w',
                    '-S', '-O0', '-o', gcc_s, gcc_c], check=True)
    values = {}
    current = None
    with open(gcc_s) as f:
        for line in f:
            m = re.match(r'^v(\d+):', line)
            if m:
                current = int(m.group(1))
                continue
            m = re.match(r'^\s+\.(word|4byte)\s+(-?\d+)', line)
            if m and current is not None:
                values[current] = int(m.group(2)) & 0xFFFFFFFF
                current = None
            elif re.match(r'^\s+\.space\s+4', line) and current is not None:
                values[current] = 0
                current = None

    ky_c = os.path.join(work, 'ky.c')
    with open(ky_c, 'w') as f:
        f.write('\n'.join(prelude) + '\n')
        for i, e in enumerate(exprs):
            f.write('#if ((%s) ^ 0x%08xu) != 0\n#error mismatch %d: %s\n#endif\n'
                    % (e, values[i], i, e))
    out = os.path.join(work, 'ky.out')
    r = subprocess.run([kyparse] + options + ['-o', out, ky_c], capture_output=True, text=True)
    sys.stdout.write(r.stdout + r.stderr)
    if r.returncode != 0:
        print('kyparse and gcc disagree (status %d)' % r.returncode)
        return 1
    print('all %d values agree' % len(exprs))
    return 0


if __name__ == '__main__':
    sys.exit(main())
