#!/usr/bin/env python3
"""kyparse benchmark for function bodies: generated sources at doubling sizes, with the wall
time and peak memory of each run, and the ratio to the run of half the size (about 2 when
the work grows linearly). Not run by ctest.

    python3 bench/parser/bench_statements.py [--bin build/bin] [--keep DIR] [--scale N]

Scenarios (sizes at scale 1, each also at a half and a quarter):
  functions  10k small functions, each with locals, a loop, a switch and calls
  statements one function of 50k statements (assignments, ifs, labels and gotos)
  switch     one switch of 5k cases
  globals    10k globals, each used six times in a function that calls (register copies)
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time


# Label numbers are 16 bits per unit (odd ones for the parser): the sources stay below that.
def functions(n):
    out = ['int g(int);']
    for i in range(n):
        out.append('int f%d(int a, int b) { int i, s = a * b, t = a + %d; i = g(s); s += i * t;'
                   ' t = s - a; return g(s + t); }' % (i, i))
    return '\n'.join(out) + '\n'


def statements(n):
    out = ['int x, y, z; int g(int);', 'int big(int a) {']
    for i in range(n // 10):
        out.append('x = a + %d; y = x * z; z = y - %d; a = a ^ x; y += g(z);' % (i, i))
        out.append('z = z + y; x = x - a; a += 3; y = y | z; z = g(x);')
        if i % 20 == 0:
            out.append('if (a == %d) goto L%d; L%d: ;' % (i, i, i))
    out.append('return x + y + z; }')
    return '\n'.join(out) + '\n'


def switch(n):
    cases = ''.join('case %d: x += %d; break;\n' % (i * 3, i) for i in range(n))
    return 'int x; int sw(int v) {\nswitch (v) {\n' + cases + 'default: x = 0;\n}\nreturn x;\n}\n'


def globals_(n):
    out = ['int g(void);']
    out += ['int v%d;' % i for i in range(n)]
    for i in range(0, n, 10):
        body = ' '.join('v%d = v%d + v%d + g(); v%d += 2; v%d <<= 1;' % (k, k, k, k, k)
                        for k in range(i, min(i + 10, n)))
        out.append('int h%d(void) { %s return v%d; }' % (i, body, i))
    return '\n'.join(out) + '\n'


SCENARIOS = [('functions', functions, 10000), ('statements', statements, 50000),
             ('switch', switch, 5000), ('globals', globals_, 10000)]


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


def run_scenarios(scenarios, prefix):
    """Each scenario at a quarter, a half and the whole of its size, with the time ratio to the
    size before (about 2 where the pass is linear). Shared by the other kyparse benchmarks."""
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', default='build/bin')
    parser.add_argument('--keep')
    parser.add_argument('--scale', type=float, default=1.0)
    args = parser.parse_args()
    kyparse = os.path.join(args.bin, 'kyparse')
    work = args.keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    print('%-11s %8s %9s %9s %6s' % ('scenario', 'size', 'seconds', 'peak KiB', 'ratio'))
    for name, make, size in scenarios:
        previous = None
        for factor in (0.25, 0.5, 1.0):
            n = max(1, int(size * factor * args.scale))
            path = os.path.join(work, '%s_%d.c' % (name, n))
            with open(path, 'w') as f:
                f.write(make(n))
            seconds, peak = run(kyparse, path)
            ratio = '%6.2f' % (seconds / previous) if previous else '     -'
            print('%-11s %8d %9.3f %9d %s' % (name, n, seconds, peak, ratio))
            previous = max(seconds, 1e-3)
    if not args.keep:
        shutil.rmtree(work)


def main():
    run_scenarios(SCENARIOS, 'bench_statements.')

if __name__ == '__main__':
    main()
