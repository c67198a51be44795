#!/usr/bin/env python3
"""kyopt on one long function and on many functions, in instructions, and the chain against
arm-none-eabi-gcc -O0 on the longest function. Not run by ctest.

  - kyopt's instruction count (valgrind --tool=callgrind) on bench_kygen's long_function_unit of
    5k, 10k and 20k statements, compiled once by kyparse and kygen, and on 5,000 and 10,000 small
    functions (bench_kyopt's small_functions), with the growth per doubling (should stay near 2;
    every rule's cost per firing is bounded by the lines it touches, not by the function);
  - processor time of kyparse + kygen + kyopt + kyasm on the 20k-statement unit against
    arm-none-eabi-gcc -mcpu=cortex-m0 -mthumb -O0 -c on the same C, the median of --repeat runs
    of each, interleaved so that a change of the machine's load meets both.

usage: bench_long_function.py [--bin build/bin] [--repeat 3] [--keep DIR]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'bench', 'codegen'))
sys.path.insert(0, HERE)
import bench_kygen  # noqa: E402
import bench_kyopt  # noqa: E402


def run(argv, cwd):
    r = subprocess.run(argv, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit('%s failed: %s' % (' '.join(argv), (r.stderr or r.stdout)[-2000:]))
    return r


def instructions(argv, cwd):
    """Instructions the program executes, as callgrind counts them (independent of the load)."""
    out = os.path.join(cwd, 'callgrind.out')
    r = run(['valgrind', '--tool=callgrind', '--callgrind-out-file=' + out] + argv, cwd)
    os.remove(out)
    m = re.search(r'Collected : (\d+)', r.stderr)
    if not m:
        raise SystemExit('no instruction count from callgrind: ' + r.stderr[-500:])
    return int(m.group(1))


def cpu(argv, cwd):
    """Processor time (user + system) of one run, as /usr/bin/time sees the program."""
    r = run(['/usr/bin/time', '-f', '@@ %U %S'] + argv, cwd)
    line = [x for x in r.stderr.splitlines() if x.startswith('@@ ')][-1].split()
    return float(line[1]) + float(line[2])


def growth_table(title, rows):
    previous = None
    for size, count in rows:
        growth = '' if previous is None else '  x%.2f' % (count / previous)
        print('%-34s %14s instructions%s' % (title % size, '{:,}'.format(count), growth))
        previous = count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default=os.path.join(ROOT, 'build', 'bin'))
    ap.add_argument('--repeat', type=int, default=3)
    ap.add_argument('--keep', metavar='DIR', help='keep the generated files in DIR')
    args = ap.parse_args()
    bin_dir = os.path.abspath(args.bin)
    tool = lambda name: os.path.join(bin_dir, name)
    work = args.keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    try:
        rows = []
        for n in (5000, 10000, 20000):
            with open(os.path.join(work, 'long%d.c' % n), 'w') as f:
                f.write(bench_kygen.long_function_unit(n))
            run([tool('kyparse'), '-m', '0x3030', '-rr', '-o', 'long%d.ki' % n, 'long%d.c' % n], work)
            run([tool('kygen'), '-o', 'long%d.k' % n, 'long%d.ki' % n], work)
            rows.append((n, instructions([tool('kyopt'), '-o', 'long%d.s' % n, 'long%d.k' % n], work)))
        growth_table('kyopt, one function of %d statements:', rows)
        rows = []
        for n in (5000, 10000):
            with open(os.path.join(work, 'small%d.s' % n), 'w') as f:
                f.write('\n'.join(bench_kyopt.small_functions(n)) + '\n')
            rows.append((n, instructions([tool('kyopt'), '-o', 'small%d.out' % n, 'small%d.s' % n], work)))
        growth_table('kyopt, %d small functions:', rows)

        chain = [[tool('kyparse'), '-m', '0x3030', '-rr', '-o', 'c.ki', 'long20000.c'],
                 [tool('kygen'), '-o', 'c.k', 'c.ki'], [tool('kyopt'), '-o', 'c.s', 'c.k'],
                 [tool('kyasm'), '-o', 'c.o', 'c.s']]
        gcc = ['arm-none-eabi-gcc', '-mcpu=cortex-m0', '-mthumb', '-O0', '-c', '-o', 'g.o',
               'long20000.c']
        ours, theirs = [], []
        for _ in range(args.repeat):
            ours.append(sum(cpu(argv, work) for argv in chain))
            theirs.append(cpu(gcc, work))
        a, b = statistics.median(ours), statistics.median(theirs)
        print('chain on 20k statements: %.2f s, arm-none-eabi-gcc -O0 -c: %.2f s, ratio %.2f'
              % (a, b, a / b))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
