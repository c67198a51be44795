#!/usr/bin/env python3
"""Limits and endless input: how long each program takes to reach a limit or to give up on an
input that never ends. Each should take well under a second. Not run by ctest.

    python3 bench/limits/run_bench.py [--bin build/bin]

Scenarios: 8,000 +seg lines (the segment limit is 255), 2,000 nested `repeat 1` (macro nesting
limit), and /dev/zero as kyasm's source, kylink's command file and object, kyelf's and kyprd's
input.
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

FILES = {
    'segs.cmd': ''.join('+seg .text -b %d -n s%d\n' % (i * 16, i) for i in range(8000)),
    'repeat.s': ' repeat 1\n' * 2000 + ' dc.b 1\n' + ' endr\n' * 2000,
    'zero.cmd': '+seg .text -b 0\n/dev/zero\n',
}

SCENARIOS = [
    ('8000 segments', ['kylink', '-o', 'z.lk', 'segs.cmd']),
    ('2000 nested repeats', ['kyasm', '-o', 'z.o', 'repeat.s']),
    ('/dev/zero kyasm source', ['kyasm', '-o', 'z.o', '/dev/zero']),
    ('/dev/zero kylink command file', ['kylink', '-o', 'z.lk', '/dev/zero']),
    ('/dev/zero kylink object', ['kylink', '-o', 'z.lk', 'zero.cmd']),
    ('/dev/zero kyelf input', ['kyelf', '-o', 'z.elf', '/dev/zero']),
    ('/dev/zero kyprd input', ['kyprd', '/dev/zero']),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', default='build/bin')
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin)
    work = tempfile.mkdtemp(prefix='kylimits')
    try:
        for name, text in FILES.items():
            with open(os.path.join(work, name), 'w') as f:
                f.write(text)
        for label, command in SCENARIOS:
            start = time.monotonic()
            r = subprocess.run([os.path.join(bin_dir, command[0])] + command[1:], cwd=work,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
            took = time.monotonic() - start
            first = (r.stderr or r.stdout).decode(errors='replace').splitlines()[:1]
            print('%-32s %7.3f s  status %d  %s' % (label, took, r.returncode, first[0] if first else ''))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
