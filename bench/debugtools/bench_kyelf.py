#!/usr/bin/env python3
"""kyelf benchmark: converts generated linked programs with and without debug records and
reports, per doubling of the program, the growth of time and the throughput and peak memory
against the linked file's size. Not run by ctest.

    python3 bench/debugtools/bench_kyelf.py [--bin build/bin] [--sizes 100,200,400] [--functions 500]

Times are processor time (user + system), medians of --runs runs; the peak is the largest seen.
Each program has N objects of compiler-like functions (push, a literal load, arithmetic, pop)
assembled by kyasm (with -xx for the debug runs) and linked by kylink. As a yardstick the same
ELF is copied to a binary image by arm-none-eabi-objcopy where it is installed.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor


def generate(directory, objects, functions):
    os.makedirs(directory, exist_ok=True)
    cmd = ['+seg .text -b 0 -n text', '+seg .data -b 0x20000000 -n data', '+seg .bss -a data -n bss']
    for o in range(objects):
        names = ['f%d_%d' % (o, i) for i in range(functions)]
        lines = ['\txdef\t' + ','.join(names[:50])]
        for name in names:
            lines += [name + ':', '\tpush\t{r4,lr}', '\tmovs\tr0,#1', '\tadds\tr0,#2',
                      '\tldr\tr1,=0x12345678', '\tadds\tr0,r0,r1', '\tpop\t{r4,pc}']
        lines += ['\tswitch\t.bss', 'v%d:' % o, '\tds.l\t4']
        with open(os.path.join(directory, 'm%d.s' % o), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        cmd.append('m%d.o' % o)
    with open(os.path.join(directory, 'l.cmd'), 'w') as f:
        f.write('\n'.join(cmd) + '\n')


def measured(argv, cwd):
    """Processor time (user + system: steadier than wall time on a busy machine) and peak
    memory in bytes of one run, as /usr/bin/time sees the program itself (a child forked from
    this script would report the script's own peak when that is larger)."""
    out = subprocess.run(['/usr/bin/time', '-f', '@@ %U %S %M'] + argv, cwd=cwd, capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit('%s failed: %s' % (' '.join(argv), out.stderr[:2000]))
    user, system, rss = out.stderr.rsplit('@@ ', 1)[1].split()
    return float(user) + float(system), int(rss) * 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default='build/bin')
    ap.add_argument('--sizes', default='100,200,400')
    ap.add_argument('--functions', type=int, default=500)
    ap.add_argument('--runs', type=int, default=5)
    args = ap.parse_args()
    bin_dir = os.path.abspath(args.bin)
    sizes = [int(s) for s in args.sizes.split(',')]
    objcopy = shutil.which('arm-none-eabi-objcopy')
    with tempfile.TemporaryDirectory() as work:
        for debug in (False, True):
            print('== %s debug records' % ('with' if debug else 'without'))
            previous = None
            for n in sizes:
                d = os.path.join(work, '%s%d' % ('x' if debug else 'p', n))
                generate(d, n, args.functions)
                flags = ['-xx'] if debug else []
                sources = sorted(f for f in os.listdir(d) if f.endswith('.s'))
                with ThreadPoolExecutor(os.cpu_count()) as pool:
                    list(pool.map(lambda s: measured([os.path.join(bin_dir, 'kyasm')] + flags +
                                                     ['-o', s[:-2] + '.o', s], d), sources))
                measured([os.path.join(bin_dir, 'kylink'), '-o', 'p.lk', 'l.cmd'], d)
                size = os.path.getsize(os.path.join(d, 'p.lk'))
                runs = [measured([os.path.join(bin_dir, 'kyelf'), 'p.lk'], d) for _ in range(args.runs)]
                t = statistics.median(r[0] for r in runs)
                rss = max(r[1] for r in runs)
                line = '%4d objects: %6.1f MB linked, kyelf %.2f s (%.0f MB/s), peak %.1fx the file' % (
                    n, size / 1e6, t, size / 1e6 / t, rss / size)
                if objcopy:
                    tc = statistics.median(measured([objcopy, '-O', 'binary', 'p.elf', 'p.bin'], d)[0]
                                           for _ in range(args.runs))
                    line += ', %.2fx objcopy' % (t / tc)
                if previous:
                    line += ', x%.2f per doubling' % (t / previous)
                previous = t
                print(line, flush=True)


if __name__ == '__main__':
    main()
