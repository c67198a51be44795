#!/usr/bin/env python3
"""kyparse benchmark for inline expansion and slot sharing: generated sources at growing sizes,
with the wall time, user time and peak memory of each run and the ratio of user times to the
run before. Not run by ctest.

    python3 bench/parser/bench_inline.py [--bin build/bin] [--keep DIR] [--scale N]

Scenarios (expected ratio in brackets):
  calls     functions each making five calls of small inline functions, doubling [about 2]
            (the unit's 16-bit label space holds about 1,500 of them)
  linear    a chain of inline functions, each calling the next once, 50/100/200 deep [about 2]
  doubling  a chain where each calls the next twice, 10/12 deep: 4x the expansions per step
            [about 4]; 14 and 15 deep (32k and 64k expansions) pass the cap of 20,000 expansions
            per function and are refused with a message, quickly
  sharing   functions with 32 locals in nested blocks whose lives overlap in a crafted ring
            (each interferes with its two neighbours), doubling [about 2]
"""
import argparse
import os
import resource
import shutil
import subprocess
import tempfile
import time

INLINES = ('@inline int sq(int a) { return a * a; }\n'
           '@inline int clamp(int v, int lo, int hi) { if (v < lo) return lo; if (v > hi) return hi; return v; }\n'
           '@inline int mix(int a, int b) { int t = a ^ b; return t + (a && b ? sq(t) : 0); }\n')


def calls(n):
    out = [INLINES, 'int g(int);']
    for i in range(n):
        out.append('int f%d(int x, int y) { int r = sq(x + %d); r += clamp(y, 0, %d); '
                   'if (mix(r, y) > 3) r = g(r); while (sq(r) < 100) r++; return r + mix(x, y); }'
                   % (i, i, i + 10))
    return '\n'.join(out) + '\n'


def chain(depth, doubling):
    out = ['@inline int c0(int a) { return a * 3 + 1; }']
    for i in range(1, depth + 1):
        prev = 'c%d' % (i - 1)
        body = ('%s(a) + %s(a + 1)' % (prev, prev)) if doubling else ('%s(a + %d) ^ a' % (prev, i))
        out.append('@inline int c%d(int a) { return %s; }' % (i, body))
    out.append('int top(int x) { return c%d(x); }' % depth)
    return '\n'.join(out) + '\n'


def sharing(n):
    out = ['int g(int);']
    for k in range(n):
        lines = ['int s%d(int p) {' % k, 'int r = p;']
        # l0..l31: each block opens before the previous closes, so a local overlaps its two
        # neighbours only: a ring once the last block reads the first local again
        lines.append('int l0 = g(p);')
        for i in range(1, 32):
            lines.append('{ int l%d = g(l%d + %d);' % (i, i - 1, i))
        for i in range(31, 0, -1):
            lines.append('r += l%d; }' % i)
        lines.append('return r + l0; }')
        out.append(' '.join(lines))
    return '\n'.join(out) + '\n'


SCENARIOS = [
    ('calls', [(n, calls(n)) for n in (250, 500, 1000)]),
    ('linear', [(d, chain(d, False)) for d in (50, 100, 200)]),
    ('doubling', [(d, chain(d, True)) for d in (10, 12, 14, 15)]),
    ('sharing', [(n, sharing(n)) for n in (250, 500, 1000)]),
]


def run(kyparse, path):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
    start = time.perf_counter()
    proc = subprocess.Popen([kyparse, '-m', '0x3030', '-rr', '-o', path + '.ki', path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode()
    code = os.waitstatus_to_exitcode(status)
    if code < 0:
        raise SystemExit('kyparse crashed on %s:\n%s' % (path, err[:2000]))
    note = '' if code == 0 else ('refused: ' + err.strip().splitlines()[0] if err else 'status %d' % code)
    return elapsed, usage.ru_utime, usage.ru_maxrss, note


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', default='build/bin')
    parser.add_argument('--keep')
    args = parser.parse_args()
    kyparse = os.path.join(args.bin, 'kyparse')
    work = args.keep or tempfile.mkdtemp(prefix='bench_inline.')
    os.makedirs(work, exist_ok=True)
    print('%-9s %6s %9s %9s %9s %6s  %s' % ('scenario', 'size', 'seconds', 'user s', 'peak KiB', 'ratio', ''))
    for name, sizes in SCENARIOS:
        previous = None
        for n, text in sizes:
            path = os.path.join(work, '%s_%d.c' % (name, n))
            with open(path, 'w') as f:
                f.write(text)
            seconds, user, peak, note = run(kyparse, path)
            ratio = '%6.2f' % (user / previous) if previous else '     -'
            print('%-9s %6d %9.3f %9.3f %9d %s  %s' % (name, n, seconds, user, peak, ratio, note))
            previous = max(user, 1e-3)
    if not args.keep:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
