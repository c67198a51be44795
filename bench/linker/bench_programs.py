#!/usr/bin/env python3
"""kylink on whole generated programs, against GNU ld and ld.lld on the same code. Not run by
ctest.

    python3 bench/linker/bench_programs.py [--bin build/bin] [--sizes 100,200,400]
        [--functions 500] [--runs 5] [--keep DIR] [--kylink PATH]

Each program has N objects of 500 compiler-like functions, assembled by kyasm without and with
-xx debug records, and by arm-none-eabi-as for the GNU and LLVM linkers. Per size it prints the
median processor time of kylink, of kylink -m (the map's cost), of arm-none-eabi-ld and of ld.lld
(paired: the runs alternate), the ratios, and kylink's peak memory against the objects' total
size. Times are processor time (user + system, every thread), medians of the runs. With --keep
the generated programs and the linked outputs stay in DIR (a second run reuses the objects, so
outputs of two kylink builds can be compared byte for byte).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import threading
from concurrent.futures import ThreadPoolExecutor


def function_lines(name, gnu):
    body = ['\tpush\t{r4,lr}', '\tmovs\tr0,#1', '\tadds\tr0,#2', '\tldr\tr1,=0x12345678',
            '\tadds\tr0,r0,r1', '\tpop\t{r4,pc}']
    if gnu:
        return ['\t.thumb_func', name + ':'] + body + ['\t.ltorg']
    return [name + ':'] + body


def generate(directory, objects, functions):
    os.makedirs(directory, exist_ok=True)
    cmd = ['+seg .text -b 0 -n text', '+seg .data -b 0x20000000 -n data', '+seg .bss -a data -n bss']
    for o in range(objects):
        names = ['f%d_%d' % (o, i) for i in range(functions)]
        # Each object calls one function of the next, so that every object has references.
        callee = 'f%d_0' % ((o + 1) % objects)
        ky = ['\txdef\t' + ','.join(names[:50]), '\txref\t' + callee]
        gnu = ['\t.syntax\tunified', '\t.cpu\tcortex-m0', '\t.thumb', '\t.text',
               '\t.global\t' + ','.join(names[:50])]
        for i, name in enumerate(names):
            ky += function_lines(name, False)
            gnu += function_lines(name, True)
            if i == 0:
                ky += ['\tbl\t' + callee]
                gnu += ['\tbl\t' + callee]
        ky += ['\tswitch\t.bss', 'v%d:' % o, '\tds.l\t4']
        gnu += ['\t.bss', 'v%d:' % o, '\t.space\t16']
        with open(os.path.join(directory, 'm%d.s' % o), 'w') as f:
            f.write('\n'.join(ky) + '\n')
        with open(os.path.join(directory, 'g%d.s' % o), 'w') as f:
            f.write('\n'.join(gnu) + '\n')
        cmd.append('m%d.o' % o)
    with open(os.path.join(directory, 'l.cmd'), 'w') as f:
        f.write('\n'.join(cmd) + '\n')


def measured(argv, cwd):
    """Processor time (user + system, all threads) and peak memory of one run. Processor time
    rather than wall time: on a shared machine the wall clock mostly measures the others' load.
    The peak is taken by /usr/bin/time where it is installed: a child forked from this script
    starts out with the script's own pages counted in its peak."""
    timer = shutil.which('time') and os.path.exists('/usr/bin/time')
    # One file a thread: the assembly runs in a pool, several measured runs at a time.
    peak_file = os.path.join(cwd, '.peak%d' % threading.get_ident())
    full = ['/usr/bin/time', '-f', '%M', '-o', peak_file] + argv if timer else argv
    proc = subprocess.Popen(full, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit('%s failed: %s' % (' '.join(argv), proc.stderr.read().decode()[:2000]))
    peak = usage.ru_maxrss
    if timer:
        with open(peak_file) as f:
            peak = int(f.read().split()[-1])
    return usage.ru_utime + usage.ru_stime, peak * 1024


def assemble(directory, kyasm, flags, gnu_as, gnu_flags):
    sources = sorted(f for f in os.listdir(directory) if f.startswith('m') and f.endswith('.s'))
    jobs = [([kyasm] + flags + ['-o', s[:-2] + '.o', s]) for s in sources
            if not os.path.exists(os.path.join(directory, s[:-2] + '.o'))]
    if gnu_as:
        jobs += [[gnu_as] + gnu_flags + ['-o', 'g' + s[1:-2] + '.o', 'g' + s[1:]] for s in sources
                 if not os.path.exists(os.path.join(directory, 'g' + s[1:-2] + '.o'))]
    with ThreadPoolExecutor(os.cpu_count()) as pool:
        list(pool.map(lambda argv: measured(argv, directory), jobs))
    return sum(os.path.getsize(os.path.join(directory, s[:-2] + '.o')) for s in sources)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default=os.path.join(here, '..', '..', 'build', 'bin'))
    ap.add_argument('--kylink', help='the kylink to measure (default: the one in --bin)')
    ap.add_argument('--sizes', default='100,200,400')
    ap.add_argument('--functions', type=int, default=500)
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--keep')
    args = ap.parse_args()
    bin_dir = os.path.abspath(args.bin)
    kylink = os.path.abspath(args.kylink or os.path.join(bin_dir, 'kylink'))
    kyasm = os.path.join(bin_dir, 'kyasm')
    gnu_as = shutil.which('arm-none-eabi-as')
    gnu_ld = shutil.which('arm-none-eabi-ld')
    lld = shutil.which('ld.lld-14') or shutil.which('ld.lld')
    work = os.path.abspath(args.keep) if args.keep else None
    if not work:
        import tempfile
        work = tempfile.mkdtemp(prefix='kylink-programs-')
    try:
        # The peak of a link of nothing: the program and its first heap chunk, which every link
        # pays whatever its input; the growth between two sizes shows the part that scales.
        os.makedirs(os.path.join(work, 'empty'), exist_ok=True)
        with open(os.path.join(work, 'empty', 'e.cmd'), 'w') as f:
            f.write('+seg .text -b 0 -n text\n')
        base = measured([kylink, '-o', 'e.lk', 'e.cmd'], os.path.join(work, 'empty'))[1]
        print('empty link: peak %.1f MB' % (base / 1e6))
        for debug in (False, True):
            print('== %s debug records' % ('with' if debug else 'without'))
            before = None
            for n in [int(s) for s in args.sizes.split(',')]:
                d = os.path.join(work, '%s%d' % ('x' if debug else 'p', n))
                if not os.path.exists(os.path.join(d, 'l.cmd')):
                    generate(d, n, args.functions)
                input_size = assemble(d, kyasm, ['-xx'] if debug else [], gnu_as, ['-g'] if debug else [])
                gnu_objects = ['g%d.o' % i for i in range(n)]
                elf_args = ['-Ttext=0', '-Tdata=0x20000000', '-o']
                runs = {'kylink': [], 'map': [], 'ld': [], 'lld': []}
                peak = 0
                for _ in range(args.runs):
                    t, rss = measured([kylink, '-o', 'p.lk', 'l.cmd'], d)
                    runs['kylink'].append(t)
                    peak = max(peak, rss)
                    runs['map'].append(measured([kylink, '-m', 'p.map', '-o', 'pm.lk', 'l.cmd'], d)[0])
                    if gnu_ld and gnu_as:
                        runs['ld'].append(measured([gnu_ld] + elf_args + ['g.elf'] + gnu_objects, d)[0])
                    if lld and gnu_as:
                        runs['lld'].append(measured([lld] + elf_args + ['l.elf'] + gnu_objects, d)[0])
                med = {k: statistics.median(v) for k, v in runs.items() if v}
                line = '%4d objects (%5.1f MB): kylink %.3f s, peak %.2fx the input, map x%.2f' % (
                    n, input_size / 1e6, med['kylink'], peak / input_size, med['map'] / med['kylink'])
                if before:
                    line += ', peak grows %.2fx the added input' % ((peak - before[1]) / (input_size - before[0]))
                before = (input_size, peak)
                if 'ld' in med:
                    line += ', %.2fx GNU ld (%.3f s)' % (med['kylink'] / med['ld'], med['ld'])
                if 'lld' in med:
                    line += ', %.2fx ld.lld (%.3f s)' % (med['kylink'] / med['lld'], med['lld'])
                print(line, flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(work)


if __name__ == '__main__':
    main()
