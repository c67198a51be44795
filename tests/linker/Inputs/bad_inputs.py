#!/usr/bin/env python3
"""Runs kylink over a table of malformed inputs. Each case must end with status 1, leave no
output file and print exactly one diagnostic; the script prints "NAME: <stderr>" per case for
FileCheck (a sanitizer report would show up there as extra text)."""
import os
import subprocess
import sys

work = sys.argv[1]
os.chdir(work)
mkobj = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'mkobj.py')

GOOD = """section .text 0xC4 8
sym main 0 0x85 1
debug 8 1 0 line
"""
with open('good.txt', 'w') as f:
    f.write(GOOD)
subprocess.run([sys.executable, mkobj, 'good.txt', 'good.o'], check=True)
with open('other.txt', 'w') as f:
    f.write('section .text 0xC4 4\nsym other 0 0x85 1\n')
subprocess.run([sys.executable, mkobj, 'other.txt', 'other.o'], check=True)
subprocess.run(['kylib', '-o', 'good.lib', 'good.o'], check=True)
subprocess.run(['kylib', '-a', '-o', 'all.lib', 'good.o'], check=True)
good_obj = open('good.o', 'rb').read()
good_lib = open('good.lib', 'rb').read()
all_lib = open('all.lib', 'rb').read()


def patch(data, truncate=None, pokes=()):
    b = bytearray(data)
    for off, val in pokes:
        b[off] = val
    return bytes(b if truncate is None else b[:truncate])


# name, base bytes, truncate, pokes, command-file text ({f} = the bad file)
OBJ, LIB = good_obj, good_lib
cases = [
    ('empty', b'', None, (), '{f}'),
    ('header-cut', OBJ, 20, (), '{f}'),
    ('descriptor-cut', OBJ, 40, (), '{f}'),
    ('magic', OBJ, None, ((0, 0x12),), '{f}'),
    ('processor', OBJ, None, ((1, 6),), 'other.o {f}'),
    ('name-length', OBJ, None, ((29, 15),), '{f}'),
    ('data-offset', OBJ, None, ((44, 0x7F),), '{f}'),
    ('data-size', OBJ, None, ((48, 0x7F),), '{f}'),
    ('symbol-count', OBJ, None, ((4, 0x7F),), '{f}'),
    ('symbol-offset', OBJ, None, ((8, 0x7F),), '{f}'),
    ('symbol-section', OBJ, None, ((81, 5),), '{f}'),
    ('symbol-cut', OBJ, 80, (), '{f}'),
    ('debug-count', OBJ, None, ((16, 0x7F),), '{f}'),
    ('debug-offset', OBJ, None, ((20, 0x7F),), '{f}'),
    ('lib-header-cut', LIB, 10, (), 'other.o {f}'),
    ('lib-dir-size', LIB, None, ((12, 0x7F),), 'other.o {f}'),
    ('lib-dir-count', LIB, None, ((8, 0x7F),), 'other.o {f}'),
    ('lib-member-offset', LIB, None, ((16, 0x7F),), '+def r=main {f}'),
    ('lib-object-size', LIB, None, ((25, 0x7F),), '+def r=main {f}'),
    ('lib-member-magic', LIB, None, ((36, 0),), '+def r=main {f}'),
    ('lib-member-symbols', LIB, None, ((40, 0x7F),), '+def r=main {f}'),
    ('lib-all-count', all_lib, None, ((4, 0x7F),), '{f}'),
]

for name, base, truncate, pokes, cmd in cases:
    bad = name + '.bin'
    with open(bad, 'wb') as f:
        f.write(patch(base, truncate, pokes))
    with open(name + '.cmd', 'w') as f:
        f.write(cmd.format(f=bad) + '\n')
    out = name + '.out'
    r = subprocess.run(['kylink', '-o', out, name + '.cmd'], capture_output=True, text=True)
    status = 'ok' if r.returncode == 1 and not os.path.exists(out) else 'BAD STATUS %d' % r.returncode
    print('%s: %s %s' % (name, status, r.stderr.strip().replace('\n', ' | ')))
