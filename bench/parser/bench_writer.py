#!/usr/bin/env python3
"""Times kyparse writing intermediate files whose writer work dominates, at doubling sizes, and
reports wall time and peak memory beside gcc's on the same source (gcc -S -O0: its front end and
the least code generation): switches of 5k and 10k cases (dense, and clustered so the dense-run
search has many candidates), and initializers of 2.5 MB and 5 MB (one int array each).

usage: bench_writer.py [path/to/kyparse] [--no-gcc]
Doubling the input should not much more than double the time (the run search is not quadratic);
an initializer is written as it is read, so its peak memory stays flat. Not run by ctest.
"""
import os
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


def timed(argv):
    """Wall time and peak resident memory (MB) of one run, measured by /usr/bin/time (a forked
    Python child would count the benchmark's own memory before exec)."""
    result = subprocess.run(['/usr/bin/time', '-f', '%e %M'] + argv, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit('%s failed: %s' % (argv[0], result.stderr))
    seconds, kilobytes = result.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kilobytes) / 1024


def run(kyparse, source, workdir, with_gcc):
    path = os.path.join(workdir, 'bench.c')
    with open(path, 'w') as f:
        f.write(source)
    out = os.path.join(workdir, 'bench.i')
    elapsed, peak = timed([kyparse, '-m', '0x3030', '-rr', '-o', out, path])
    gcc = timed(['gcc', '-S', '-O0', '-o', os.path.join(workdir, 'bench.s'), path]) if with_gcc else None
    return elapsed, peak, os.path.getsize(out), gcc


def main():
    args = [a for a in sys.argv[1:] if a != '--no-gcc']
    with_gcc = '--no-gcc' not in sys.argv[1:]
    kyparse = args[0] if args else os.path.join('build', 'bin', 'kyparse')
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
            elapsed, peak, size, gcc = run(kyparse, source, workdir, with_gcc)
            line = '%-22s %6.2f s  peak %7.1f MB  output %9d bytes' % (name, elapsed, peak, size)
            if gcc:
                line += '  | gcc %6.2f s %7.1f MB  ratio time %.2f memory %.2f' % (
                    gcc[0], gcc[1], elapsed / gcc[0], peak / gcc[1])
            print(line, flush=True)


if __name__ == '__main__':
    main()
