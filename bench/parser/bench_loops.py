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
from bench_statements import run_scenarios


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


def main():
    run_scenarios(SCENARIOS, 'bench_loops.')

if __name__ == '__main__':
    main()
