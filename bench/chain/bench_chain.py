#!/usr/bin/env python3
"""Chain benchmark: compiles the same C units with the six-pass chain (kyparse, kygen, kyopt,
kyasm, then kylink and kyelf once) and with arm-none-eabi-gcc -O0 (compile, then link), and
prints the ratios of processor time, peak memory and code size, with each pass's share of the
chain's time. Also times one unit at three sizes to show growth. Not run by ctest.

    python3 bench/chain/bench_chain.py [--bin build/bin] [--units 200] [--repeat 3] [--keep DIR]

Every unit is built --repeat times by each side, the runs of the two sides interleaved so that
a change of the machine's load meets both; a pass's time on a unit is the median of its runs
(one preempted run moves a median less than a sum).

The corpus: generated units of small functions (loops, arrays, structures, calls, switches)
plus the project's own C example. A unit the chain refuses is reported and left out of both
sides.
"""
import argparse
import os
import random
import shutil
import subprocess
import statistics
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def unit_source(k, functions, rng):
    out = ['struct pair { int a; int b; };', 'static int table_%d[16];' % k]
    for f in range(functions):
        shape = rng.randrange(4)
        name = 'u%d_f%d' % (k, f)
        if shape == 0:
            out.append('int %s(int n) { int i, s = 0; for (i = 0; i < n; i++) s += table_%d[i & 15] * i; return s; }' % (name, k))
        elif shape == 1:
            out.append('int %s(struct pair *p, int x) { if (p->a > x) p->b += x; else p->a -= x; return p->a ^ p->b; }' % name)
        elif shape == 2:
            out.append('int %s(int x) { switch (x) { case 0: return 3; case 1: return 7; case 2: return x * 5; case 3: return x - 9; case 4: return x << 2; default: return -1; } }' % name)
        else:
            out.append('unsigned %s(unsigned a, unsigned b) { while (b) { unsigned t = a %% b; a = b; b = t; } return a; }' % name)
    return '\n'.join(out) + '\n'


def timed(argv, cwd):
    """Exit status, processor time (user + system, the process and the children it waited for,
    so gcc's cc1 and as count), peak resident size in KB, standard error. Processor time rather
    than wall time: on a loaded machine the wall clock measures the other processes. The peak is
    not the program's: a child started by this script counts this script's own resident size as
    its peak (see peak_kb)."""
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime, usage.ru_maxrss, err


TIME = shutil.which('time') or '/usr/bin/time'


def peak_kb(argv, cwd):
    """Peak resident size in KB of one run of argv (with its children): started by the small
    time program, since a process forked from this script inherits the script's resident size
    as its peak (about 15 MB, which hid every pass of the chain behind the script's own size)."""
    out = os.path.join(cwd, 'peak.txt')
    subprocess.run([TIME, '-f', '%M', '-o', out] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(out) as f:
        return int(f.read().split()[-1])


PASSES = ('kyparse', 'kygen', 'kyopt', 'kyasm')


def chain_commands(bin_dir, name):
    return ([os.path.join(bin_dir, 'kyparse'), '-m', '0x3030', '-rr', '-o', name + '.ki', name + '.c'],
            [os.path.join(bin_dir, 'kygen'), '-o', name + '.k', name + '.ki'],
            [os.path.join(bin_dir, 'kyopt'), '-o', name + '.s', name + '.k'],
            [os.path.join(bin_dir, 'kyasm'), '-o', name + '.o', name + '.s'])


def chain_once(bin_dir, d, name):
    """The four passes once: ({pass: time}, None) or (None, first message of the pass that failed)."""
    times = {}
    for argv in chain_commands(bin_dir, name):
        status, t, _, err = timed(argv, d)
        if status != 0:
            return None, err.decode(errors='replace').strip().splitlines()[:1]
        times[os.path.basename(argv[0])] = t
    return times, None


def gcc_command(name):
    return ['arm-none-eabi-gcc', '-mcpu=cortex-m0', '-mthumb', '-O0', '-ffreestanding', '-c',
            name + '.c', '-o', name + '.g.o']


def gcc_once(d, name):
    return timed(gcc_command(name), d)


def measure_unit(bin_dir, d, name, repeat):
    """Both sides on one unit, `repeat` times each, interleaved. Returns (chain time, {pass: time},
    chain peak, gcc time, gcc peak) with the median time of each pass and of gcc, or (None, why)."""
    runs, gcc_runs = [], []
    for _ in range(repeat):
        times, r = chain_once(bin_dir, d, name)
        if times is None:
            return None, 'the chain: %s' % r
        runs.append(times)
        status, t, _, _ = gcc_once(d, name)
        if status != 0:
            return None, 'gcc -O0 failed'
        gcc_runs.append(t)
    # One more run of each side for the peaks, outside the timed runs.
    peak = max(peak_kb(argv, d) for argv in chain_commands(bin_dir, name))
    gcc_peak = peak_kb(gcc_command(name), d)
    per_pass = {p: statistics.median(r[p] for r in runs) for p in PASSES}
    return (sum(per_pass.values()), per_pass, peak, statistics.median(gcc_runs), gcc_peak), None


SEGMENTS = ('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n'
            '+seg .data -b 0x20000000 -r 2 -n data\n+seg .bss -a data -r 2 -n bss\n')


def elf_text(d, elf, names):
    size = subprocess.run(['arm-none-eabi-size', '-A', elf], cwd=d, capture_output=True, text=True).stdout
    return sum(int(l.split()[1]) for l in size.splitlines() if l.split() and l.split()[0] in names)


def text_size_ours(bin_dir, d, names):
    """kylink and kyelf once over every unit with the runtime stand-in (its time counts), and the
    code the units add to the program: the linked code less that of the runtime linked alone."""
    kyasm = os.path.join(bin_dir, 'kyasm')
    for routine in ('runtime', 'softfloat'):
        timed([kyasm, '-o', routine + '.o', os.path.join(ROOT, 'tools', 'runtime', routine + '.s')], d)
    with open(os.path.join(d, 'l.cmd'), 'w') as f:
        f.write(SEGMENTS + ''.join(n + '.o\n' for n in names) + 'runtime.o\nsoftfloat.o\n')
    with open(os.path.join(d, 'r.cmd'), 'w') as f:
        f.write(SEGMENTS + 'runtime.o\nsoftfloat.o\n')
    status, t, _, err = timed([os.path.join(bin_dir, 'kylink'), '-o', 'p.lk', 'l.cmd'], d)
    if status != 0:
        raise SystemExit('kylink failed: ' + err.decode(errors='replace')[:300])
    status2, t2, _, _ = timed([os.path.join(bin_dir, 'kyelf'), 'p.lk'], d)
    timed([os.path.join(bin_dir, 'kylink'), '-o', 'r.lk', 'r.cmd'], d)
    timed([os.path.join(bin_dir, 'kyelf'), 'r.lk'], d)
    return t + t2, elf_text(d, 'p.elf', ('text',)) - elf_text(d, 'r.elf', ('text',))


def text_size_gcc(d, names):
    """gcc's link of every unit with libgcc (its time counts), and the code of the units' objects."""
    status, t, _, err = timed(['arm-none-eabi-gcc', '-mcpu=cortex-m0', '-mthumb', '-nostdlib', '-Wl,--noinhibit-exec',
                               '-Wl,-e,0', '-o', 'g.elf'] + [n + '.g.o' for n in names] + ['-lgcc'], d)
    return t, sum(elf_text(d, n + '.g.o', ('.text',)) for n in names)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default=os.path.join(ROOT, 'build', 'bin'))
    ap.add_argument('--units', type=int, default=200)
    ap.add_argument('--repeat', type=int, default=3)
    ap.add_argument('--keep')
    args = ap.parse_args()
    bin_dir = os.path.abspath(args.bin)
    rng = random.Random(7)
    work = args.keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    names = []
    for k in range(args.units):
        with open(os.path.join(work, 'u%d.c' % k), 'w') as f:
            f.write(unit_source(k, 20, rng))
        names.append('u%d' % k)
    # The project's own C examples (a header beside its unit is copied along).
    for folder in sorted(os.listdir(os.path.join(ROOT, 'examples'))):
        path = os.path.join(ROOT, 'examples', folder)
        for file in sorted(os.listdir(path)):
            if file.endswith('.h'):
                shutil.copy(os.path.join(path, file), os.path.join(work, file))
            elif file.endswith('.c'):
                name = 'ex_%s_%s' % (folder.replace('-', '_'), file[:-2])
                shutil.copy(os.path.join(path, file), os.path.join(work, name + '.c'))
                names.append(name)
    ours_t = gcc_t = 0.0
    ours_peak = gcc_peak = 0
    kept = []
    per_pass = {}
    for n in names:
        r, why = measure_unit(bin_dir, work, n, args.repeat)
        if r is None:
            print('left out %s: %s' % (n, why))
            continue
        chain_t, passes, peak, t, rss = r
        ours_t += chain_t
        for p in PASSES:
            per_pass[p] = per_pass.get(p, 0.0) + passes[p]
        ours_peak = max(ours_peak, peak)
        gcc_t += t
        gcc_peak = max(gcc_peak, rss)
        kept.append(n)
    if not kept:
        raise SystemExit('the chain compiled no unit')
    # One program of the generated units (each example has its own main).
    linked = [n for n in kept if not n.startswith('ex_')]
    link_ours, size_ours = text_size_ours(bin_dir, work, linked)
    link_gcc, size_gcc = text_size_gcc(work, linked)
    print('%d units: chain %.2f s, gcc -O0 %.2f s: the chain is %.1fx faster per unit' % (
        len(kept), ours_t + link_ours, gcc_t + link_gcc, (gcc_t + link_gcc) / (ours_t + link_ours)))
    print('peak memory of one pass: chain %.1f MB, gcc %.1f MB (ratio %.2f)' % (
        ours_peak / 1024, gcc_peak / 1024, ours_peak / gcc_peak))
    print('per unit: gcc -O0 %.1f ms; ' % (1000 * gcc_t / len(kept)) + ', '.join(
        '%s %.1f ms (%.0f%%)' % (p, 1000 * per_pass[p] / len(kept), 100 * per_pass[p] / max(ours_t, 1e-9))
        for p in PASSES) + '; kylink + kyelf once: %.2f s' % link_ours)
    print('code size: chain %d bytes, gcc -O0 %d bytes (ratio %.2f)' % (size_ours, size_gcc, size_ours / max(size_gcc, 1)))
    # Growth: one unit of 500, 1000 and 2000 functions, the median of the runs each; the same
    # function shapes in the same proportions, so a doubling doubles the work.
    times = []
    for functions in (500, 1000, 2000):
        name = 'big%d' % functions
        with open(os.path.join(work, name + '.c'), 'w') as f:
            f.write(unit_source(9999 + functions, functions, random.Random(functions)))
        r, why = measure_unit(bin_dir, work, name, max(args.repeat, 3))
        if r is None:
            print('growth: the large unit is left out: %s' % why)
            break
        times.append(r[0])
        print('one unit of %d functions: the chain is %.1fx faster than gcc -O0 (%s)' % (
            functions, r[3] / r[0], ', '.join('%s %.0f%%' % (p, 100 * r[1][p] / r[0]) for p in PASSES)))
    if len(times) == 3:
        print('growth: x%.2f and x%.2f when the unit doubles (500 -> 1000 -> 2000 functions; linear is x2)' % (
            times[1] / times[0], times[2] / times[1]))
    if not args.keep:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
