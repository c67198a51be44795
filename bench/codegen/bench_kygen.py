#!/usr/bin/env python3
"""kygen benchmark: generated C units, each at two sizes, run through kyparse and kygen (the
recipe's options) and through kygen alone on the parser's intermediate file, beside
arm-none-eabi-gcc -O0 -S on the same source. Not run by ctest.

    python3 bench/codegen/bench_kygen.py [--bin build/bin] [--runs 3] [--only NAME] [--no-gcc]

Units: initialised data (2.5 and 5 MB), many small functions (5k and 10k), expressions nested
75 and 150 deep (right-leaning trees that keep every operand live, left-leaning chains, nested
assignments and conditions), one function of 10k and 20k statements, and switches of 2.5k and
5k cases. Times are processor time (user + system), medians of --runs runs; the peak is the
largest resident size seen. Each line gives the ratios to gcc and, for the second size, the
growth of kygen's time per doubling (about 2 when it stays linear).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile


def data_unit(megabytes):
    """Words, halfwords, bytes and strings with address constants, as an embedded table unit."""
    words = int(megabytes * 1024 * 1024) // 8
    out = ['int w[] = {']
    for k in range(0, words, 16):
        out.append(','.join(str((i * 7919) % 100000 - 50000) for i in range(k, min(k + 16, words))) + ',')
    out.append('};')
    out.append('short h[] = {')
    for k in range(0, words, 16):
        out.append(','.join(str((i * 31) % 30000) for i in range(k, min(k + 16, words))) + ',')
    out.append('};')
    strings = int(megabytes * 2000)  # each is a pooled constant with a label of its own
    out.append('const char *s[] = {')
    for k in range(strings):
        out.append('"entry %d of the table",' % k)
    out.append('};')
    out.append('int *p[] = {' + ',\n'.join('&w[%d]' % (i * 16) for i in range(min(words // 16, 4096))) + '};')
    return '\n'.join(out) + '\n'


def functions_unit(count):
    out = ['int g[64];']
    for i in range(count):
        callee = 'f%d(a + %d, b)' % (i - 1, i % 7) if i else 'a'
        out.append('int f%d(int a, int b) { int t = g[%d] + b; if (t > a) t -= %s; g[%d] = t; return t * 3; }'
                   % (i, i % 64, callee, (i + 1) % 64))
    return '\n'.join(out) + '\n'


def right_deep(depth, k):
    ops = ['+', '-', '*', '&', '|', '^']
    names = ['a', 'b', 'c', 'd', 'g[%d]' % (k % 8), 'p[%d]' % (k % 4)]
    e = names[k % len(names)]
    for i in range(depth):
        e = '(%s %s %s)' % (names[(i + k) % len(names)], ops[(i * 5 + k) % len(ops)], e)
    return e


def left_deep(depth, k):
    ops = ['+', '-', '^', '|']
    e = 'a'
    for i in range(depth):
        e = '(%s %s %s)' % (e, ops[(i + k) % len(ops)], ['b', 'c', 'g[1]', str(i)][i % 4])
    return e


def nested_assign(depth):
    names = ['a', 'b', 'c', 'd', 'g[%d]', 'p[%d]']
    e = 'd + 1'
    for i in range(depth):
        target = names[i % len(names)]
        if '%d' in target:
            target = target % (i % 8)
        e = '%s %s (%s)' % (target, ['=', '+=', '^='][i % 3], e)
    return e


def nested_condition(depth):
    e = 'a'
    for i in range(depth):
        e = '(%s %s %d ? %s : b + %d)' % (['a', 'b', 'c'][i % 3], ['<', '>=', '!='][i % 3], i, e, i)
    return e


def deep_unit(depth):
    out = ['int g[8]; int p[4];', 'int deep(int a, int b, int c, int d) {']
    for k in range(10):
        out.append('  a = %s;' % right_deep(depth, k))
        out.append('  b = %s;' % left_deep(depth, k))
        out.append('  if (%s) c++;' % right_deep(depth // 2, k + 3))
    out.append('  %s;' % nested_assign(depth))
    out.append('  c = %s;' % nested_condition(depth))
    out.append('  return a + b + c + d;', )
    out.append('}')
    return '\n'.join(out) + '\n'


def long_function_unit(statements):
    out = ['int g[16];', 'int big(int a, int b) {', '  int c = 0, d = 1;']
    for i in range(statements):
        kind = i % 5
        if kind == 0:
            out.append('  c += g[%d] * a;' % (i % 16))
        elif kind == 1:
            out.append('  if (c > %d) d ^= c; else d += b;' % (i % 1000))
        elif kind == 2:
            out.append('  g[%d] = d - %d;' % ((i * 3) % 16, i % 200))
        elif kind == 3:
            out.append('  while (a > %d) a -= 3;' % (i % 100))
        else:
            out.append('  b = (b << 1) + (c & %d);' % (i % 255))
    out.append('  return a + b + c + d;')
    out.append('}')
    return '\n'.join(out) + '\n'


def switch_unit(cases):
    # Clusters of values: dense tables, ranges and compare chains in one switch.
    values = []
    v = 0
    while len(values) < cases:
        values.append(v)
        v = v + 1 if v % 40 < 30 else v + 13
    body = ''.join('case %d: r = %d; break;\n' % (x, (x * 13) % 97) if x % 3 else 'case %d:\n' % x
                   for x in values)
    return 'int big(int x) { int r = 0; switch (x) {\n' + body + 'default: r = -1; } return r; }\n'


def measured(argv, cwd):
    """Processor time (user + system) and peak resident memory in MB of one run, as /usr/bin/time
    sees the program itself (a child forked from this script would report the script's peak)."""
    out = subprocess.run(['/usr/bin/time', '-f', '@@ %U %S %M'] + argv, cwd=cwd, capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit('%s failed: %s' % (' '.join(argv), out.stderr[-2000:]))
    line = [x for x in out.stderr.splitlines() if x.startswith('@@ ')][-1].split()
    return float(line[1]) + float(line[2]), int(line[3]) / 1024


def median_run(argv, cwd, runs):
    results = [measured(argv, cwd) for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


CASES = [
    ('data', 'MB', [2.5, 5], data_unit),
    ('functions', 'functions', [5000, 10000], functions_unit),
    ('deep', 'deep', [75, 150], deep_unit),
    ('statements', 'statements', [10000, 20000], long_function_unit),
    ('switch', 'cases', [2500, 5000], switch_unit),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--bin', default=os.path.join('build', 'bin'))
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--only', default='')
    ap.add_argument('--no-gcc', action='store_true')
    args = ap.parse_args()
    kyparse = os.path.abspath(os.path.join(args.bin, 'kyparse'))
    kygen = os.path.abspath(os.path.join(args.bin, 'kygen'))
    gcc = None if args.no_gcc else shutil.which('arm-none-eabi-gcc')
    print('times: processor seconds, medians of %d runs; peaks in MB%s' %
          (args.runs, '' if gcc else '; arm-none-eabi-gcc not found, no ratios'))
    with tempfile.TemporaryDirectory() as work:
        for name, unit, sizes, make in CASES:
            if args.only and args.only != name:
                continue
            previous = None
            for size in sizes:
                with open(os.path.join(work, 'u.c'), 'w') as f:
                    f.write(make(size))
                tp, mp = median_run([kyparse, '-m', '0x3030', '-rr', '-o', 'u.ki', 'u.c'], work, args.runs)
                tg, mg = median_run([kygen, '-o', 'u.k', 'u.ki'], work, args.runs)
                line = '%-10s %6g %-10s  kyparse %6.2f s %6.1f MB  kygen %6.2f s %6.1f MB  (.ki %5.1f MB, .k %5.1f MB)' % (
                    name, size, unit, tp, mp, tg, mg, os.path.getsize(os.path.join(work, 'u.ki')) / 1e6,
                    os.path.getsize(os.path.join(work, 'u.k')) / 1e6)
                if gcc:
                    tc, mc = median_run([gcc, '-mcpu=cortex-m0', '-mthumb', '-O0', '-S', '-o', 'u.s', 'u.c'],
                                        work, args.runs)
                    line += '  | gcc %6.2f s %6.1f MB; both/gcc time %5.2f memory %5.2f; kygen/gcc time %5.2f memory %5.2f' % (
                        tc, mc, (tp + tg) / tc, max(mp, mg) / mc, tg / tc, mg / mc)
                if previous:
                    line += '  | kygen x%.2f per doubling' % (tg / previous if previous > 0 else float('nan'))
                previous = tg
                print(line, flush=True)


if __name__ == '__main__':
    main()
