#!/usr/bin/env python3
"""Times kyparse writing intermediate files whose writer work dominates, at doubling sizes, and
reports wall time and peak memory: switches of 5k and 10k cases (dense, and clustered so the
dense-run search has many candidates), and initializers of 2.5 MB and 5 MB.

usage: bench_writer.py [path/to/kyparse]
Doubling the input should not much more than double the time (the run search is not quadratic).
"""
import os
import resource
import subprocess
import sys
import tempfile
import time


def switch_source(cases, clustered):
    values = []
    v = 0
    while len(values) < cases:
        values.append(v)
        # Clusters of seven values 50 apart, every eleventh missing: many short dense runs.
        v = v + 1 if not clustered else (v + 1 if (v % 50) < 6 else v + 44)
        if clustered and v % 11 == 0:
            v += 1
    body = ''.join('case %d: r = %d; break;\n' % (x, x % 7) for x in values)
    return 'int big(int x) { int r = 0; switch (x) {\n' + body + 'default: r = -1; } return r; }\n'


def initializer_source(megabytes):
    count = int(megabytes * 1024 * 1024) // 4
    lines = []
    for k in range(0, count, 16):
        lines.append(','.join(str((i * 7919) % 100000) for i in range(k, min(k + 16, count))) + ',')
    return 'int big[] = {\n' + '\n'.join(lines) + '\n};\n'


def run(kyparse, source, workdir):
    path = os.path.join(workdir, 'bench.c')
    with open(path, 'w') as f:
        f.write(source)
    out = os.path.join(workdir, 'bench.i')
    start = time.perf_counter()
    subprocess.run([kyparse, '-m', '0x3030', '-rr', '-o', out, path], check=True)
    elapsed = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    return elapsed, peak, os.path.getsize(out)


def main():
    kyparse = sys.argv[1] if len(sys.argv) > 1 else os.path.join('build', 'bin', 'kyparse')
    cases = [
        ('dense switch 5k', switch_source(5000, False)),
        ('dense switch 10k', switch_source(10000, False)),
        ('clustered switch 5k', switch_source(5000, True)),
        ('clustered switch 10k', switch_source(10000, True)),
        ('initializer 2.5 MB', initializer_source(2.5)),
        ('initializer 5 MB', initializer_source(5)),
    ]
    with tempfile.TemporaryDirectory() as workdir:
        for name, source in cases:
            elapsed, peak, size = run(kyparse, source, workdir)
            print('%-22s %7.2f s  peak %7.1f MB (all runs so far)  output %9d bytes' % (name, elapsed, peak, size))


if __name__ == '__main__':
    main()
