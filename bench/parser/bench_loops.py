#!/usr/bin/env python3
"""kyparse benchmark for loop rewriting: generated sources at doubling sizes, with the wall time
and peak memory of each run, and the ratio to the run of half the size (about 2 when the work
grows linearly). Not run by ctest.

    python3 bench/parser/bench_loops.py [--bin build/bin] [--keep DIR] [--scale N]

Scenarios (sizes at scale 1, each also at a half and a quarter; statements per function):
  reduced   one function of 50k statements in counted loops over arrays (strength reduction,
            while loops turned into for loops, hoisting)
  nested    one function whose 10k statements sit in loops nested eight deep
  unrolled  one function of 5k loops unrolled four times each by #pragma unroll
  dead      one function of 5k loops whose variables are proved dead after them, each
            variable read nowhere else (the deferred removal's forward scans); at the top
            size the lookups of its 5k locals through the block's scope list weigh most
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time


def reduced(n):
    out = ['int a[100], b[100], c[100];', 'int big(int n, int *p) {', 'int i, k, s = 0, t = 0;']
    # ten statements per loop: label numbers are 16 bits per unit
    body = ' '.join('s += a[i] + b[i] + k; c[i] = s ^ %d;' % m for m in range(4))
    for j in range(n // 20):
        out.append('for (i = 0; i < 100; i++) { k = n * %d; %s }' % (j, body))
        out.append('i = 0; while (i < n) { t += a[i] - %d; %s i++; }' % (j, body))
    out.append('return s + t; }')
    return '\n'.join(out) + '\n'


def nested(n):
    out = ['int a[64];', 'int deep(int n) {', 'int i0, i1, i2, i3, i4, i5, i6, i7, s = 0;']
    for j in range(n // 10):
        opens = ''.join('for (i%d = 0; i%d < n; i%d++) ' % (d, d, d) for d in range(8))
        out.append(opens + '{ s += a[i7] + %d; a[i6] = s; }' % j)
    out.append('return s; }')
    return '\n'.join(out) + '\n'


def unrolled(n):
    out = ['int a[8];', 'int un(void) {', 'int i, x = 0;', '#pragma unroll 64']
    for j in range(n):
        out.append('for (i = 0; i < 4; i++) x += a[i] ^ %d;' % j)
    out.append('return x; }')
    return '\n'.join(out) + '\n'


def dead(n):
    out = ['int dead(int *p) {']
    names = ['v%d' % j for j in range(n)]
    out.append('int s = 0;')
    for j in range(0, n, 50):
        out.append('int ' + ', '.join(names[j:j + 50]) + ';')
    for j in range(n):
        out.append('for (v%d = 0; v%d < 6; v%d++) { s += p[v%d]; p++; }' % (j, j, j, j))
    out.append('return s; }')
    return '\n'.join(out) + '\n'


SCENARIOS = [('reduced', reduced, 50000), ('nested', nested, 10000), ('unrolled', unrolled, 5000),
             ('dead', dead, 5000)]


def run(kyparse, path):
    start = time.perf_counter()
    proc = subprocess.Popen([kyparse, '-m', '0x3030', '-rr', '-o', path + '.ki', path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit('kyparse failed on %s:\n%s' % (path, err[:2000]))
    return elapsed, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', default='build/bin')
    parser.add_argument('--keep')
    parser.add_argument('--scale', type=float, default=1.0)
    args = parser.parse_args()
    kyparse = os.path.join(args.bin, 'kyparse')
    work = args.keep or tempfile.mkdtemp(prefix='bench_loops.')
    os.makedirs(work, exist_ok=True)
    print('%-10s %8s %9s %9s %6s' % ('scenario', 'size', 'seconds', 'peak KiB', 'ratio'))
    for name, make, size in SCENARIOS:
        previous = None
        for factor in (0.25, 0.5, 1.0):
            n = max(1, int(size * factor * args.scale))
            path = os.path.join(work, '%s_%d.c' % (name, n))
            with open(path, 'w') as f:
                f.write(make(n))
            seconds, peak = run(kyparse, path)
            ratio = '%6.2f' % (seconds / previous) if previous else '     -'
            print('%-10s %8d %9.3f %9d %s' % (name, n, seconds, peak, ratio))
            previous = max(seconds, 1e-3)
    if not args.keep:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
