#!/usr/bin/env python3
"""Preprocessor benchmark: kyparse -e against gcc -E -P on the same generated sources of 50k,
100k and 200k lines (macros with arguments, conditionals, comments, strings, an include), as a
ratio of times and the growth per doubling. Not run by ctest.

    python3 bench/parser/bench_preprocessor.py [--bin build/bin]
"""
import argparse
import os
import random
import subprocess
import tempfile
import time


def source(lines, seed):
    r = random.Random(seed)
    out = ['#define SQ(x) ((x)*(x))', '#define MAX(a,b) ((a)>(b)?(a):(b))', '#define FIELD(s,f) ((s)->f)',
           '#define N 16', '#include "h.h"']
    i = 0
    while len(out) < lines:
        k = r.randrange(5)
        if k == 0:
            out.append('int v%d = SQ(%d) + MAX(N, %d); /* comment %d */' % (i, i, i, i))
        elif k == 1:
            out += ['#if N > %d' % (i % 32), 'int w%d;' % i, '#else', 'int u%d;' % i, '#endif']
        elif k == 2:
            out.append('static int f%d(struct s *p) { return FIELD(p, a) + SQ(p->b) + %d; }' % (i, i))
        elif k == 3:
            out.append('// line comment %d with words in it' % i)
        else:
            out.append('char *t%d = "string %d with \\"quotes\\"";' % (i, i))
        i += 1
    return '\n'.join(out) + '\n'


def best(argv, cwd, runs=3):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default='build/bin')
    args = ap.parse_args()
    kyparse = os.path.abspath(os.path.join(args.bin, 'kyparse'))
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, 'h.h'), 'w') as f:
            f.write('struct s { int a, b; };\n')
        previous = None
        for lines in (50000, 100000, 200000):
            with open(os.path.join(d, 'p.c'), 'w') as f:
                f.write(source(lines, lines))
            ours = best([kyparse, '-e', '-o', 'p.e', 'p.c'], d)
            gcc = best(['gcc', '-E', '-P', 'p.c', '-o', 'p.g'], d)
            line = '%6d lines: kyparse -e %.2f s, gcc -E -P %.2f s, ratio %.2f' % (lines, ours, gcc, ours / gcc)
            if previous:
                line += ', x%.2f per doubling' % (ours / previous)
            previous = ours
            print(line, flush=True)


if __name__ == '__main__':
    main()
