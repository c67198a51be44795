#!/usr/bin/env python3
"""Times kyopt on generated kygen-style inputs and prints the growth per doubling, which should
stay near 2 (every pass is linear in its input):
  - one function of 1k to 64k lines (loops, calls with use lines, stack slots, constants,
    forms ARMv6-M lacks, conditional branches near their reach);
  - one function of 2k to 16k lines inside four nested loops, each block an inner loop, an
    if-then, stack and global stores and no call (the loop rules examine the whole body);
  - a switch of 2,000 cases through c_jtab;
  - 5,000 constants in one function;
  - 10,000 small functions.
Times are processor time (user + system) of the kyopt process: on a loaded machine the wall
clock measures the other processes.

usage: bench_kyopt.py [--keep DIR] [path/to/kyopt] [largest function size in k lines]
--keep DIR writes the generated inputs and kyopt's outputs into DIR and keeps them, so that two
kyopt builds can be compared byte for byte on the same inputs."""
import os
import subprocess
import sys
import tempfile

HEAD = ['; C Compiler for Cortex-M0 (TAVLIN Software)', '; Parser V4.2.1 - 30 Jan 2013',
        '; Generator V4.2.1 - 30 Jan 2013', '\t.info\t"kyparse V4.2.1:"', '\t.info',
        '\t.info\t"kygen V4.2.1:"', '\t.info\t" -m0"', '\t.info', '\tswitch\t.text']


def function(name, lines):
    out = ['\txdef\t%s' % name, '%s:' % name, 'FL:', '\tpush\t{r4,r5,r6,r7,lr}',
           '\tsub\tsp,sp,#16', 'OFST:\tset\t16']
    n = 0
    block = 0
    while n < lines:
        b = block
        out += ['L%d:' % (2 * b), '\tldr\tr0,[sp,OFST-4]', '\tmov\tr1,#%d' % (b % 300),
                '\tadd\tr0,r0,r1', '\tstr\tr0,[sp,OFST-4]', '\tcmp\tr0,r4',
                '\tbne\tL%d' % (2 * (b + 1)), '\tldr\tr0,=%d' % (b * 7919), '\tmov\tr1,r5',
                '\tuse\t[r0,r1]', '\tbl\t_ext%d' % (b % 13), '\tadd\tr4,r4,#%d' % (b % 9 + 1),
                '\tlsl\tr2,r4,#2', '\tand\tr2,r2,r6', '\tcmp\tr2,#0', '\tbeq\tL%d' % (2 * b)]
        n += 16
        block += 1
    out += ['L%d:' % (2 * block), '\tmov\tr0,r4', '\tuse\t[r0]', '\tadd\tsp,sp,#16',
            '\tpop\t{r4,r5,r6,r7,pc}', 'FL:']
    return out


def loop_function(k):
    """Four nested outer loops round blocks that each hold an inner loop and an if-then."""
    out = HEAD + ['\txdef\t_loops', '_loops:', 'FL:', '\tpush\t{r4,r5,r6,r7,lr}',
                  '\tsub\tsp,sp,#16', 'OFST:\tset\t16']
    outer = ['L%d' % (2 * i) for i in range(1, 5)]
    out += [o + ':' for o in outer]
    n = 0
    b = 0
    label = 2 * len(outer)
    while n < k * 1000:
        inner, skip = 'L%d' % (label + 2), 'L%d' % (label + 4)
        label += 4
        out += [inner + ':', '\tldr\tr0,[sp,OFST-4]', '\tadds\tr0,#1', '\tstr\tr0,[sp,OFST-4]',
                '\tldr\tr1,[sp,OFST-8]', '\tcmp\tr0,r1', '\tblt\t' + inner,
                '\tcmp\tr4,#%d' % (b % 200), '\tbeq\t' + skip,
                '\tldr\tr2,=_g%d' % (b % 7), '\tldr\tr3,[r2]', '\tadds\tr3,r3,r4',
                '\tstr\tr3,[r2]', '\tmovs\tr1,r3', '\tstr\tr1,[sp,OFST-16]', skip + ':',
                '\tadds\tr4,#1']
        n += 17
        b += 1
    for o in reversed(outer):
        out += ['\tldr\tr0,[sp,OFST-12]', '\tsubs\tr0,#1', '\tstr\tr0,[sp,OFST-12]', '\tbne\t' + o]
    out += ['\tmov\tr0,r4', '\tuse\t[r0]', '\tadd\tsp,sp,#16', '\tpop\t{r4,r5,r6,r7,pc}', 'FL:']
    return out + ['\txref\t_g%d' % i for i in range(7)] + ['\tend']


def externals():
    return ['\txref\t_ext%d' % i for i in range(13)] + ['\txref\tc_jtab']


def big_function(k):
    return HEAD + function('_big', k * 1000) + externals() + ['\tend']


def switch(cases):
    out = HEAD + ['\txdef\t_sw', '_sw:', 'FL:', '\tpush\t{r4,lr}', '\tldr\tr1,=%d' % cases,
                  '\tcmp\tr0,r1', '\tbhs\tL2', '\tbl\tc_jtab', 'L4:', 'VL:']
    out += ['\tdo.w\tL%d-L4' % (10 + 2 * (i % 200)) for i in range(cases)]
    out += ['L2:', '\tmov\tr0,#0', '\tb\tL6']
    for i in range(200):
        out += ['L%d:' % (10 + 2 * i), '\tmov\tr0,#%d' % (i + 1), '\tb\tL6']
    out += ['L6:', '\tuse\t[r0]', '\tpop\t{r4,pc}', 'FL:'] + externals() + ['\tend']
    return out


def constants(n):
    out = HEAD + ['\txdef\t_k', '_k:', 'FL:', '\tpush\t{r4,lr}', '\tmov\tr4,#0']
    for i in range(n):
        out += ['\tldr\tr0,=%d' % (i * 104729 + 77777), '\tadd\tr4,r4,r0']
    out += ['\tmov\tr0,r4', '\tuse\t[r0]', '\tpop\t{r4,pc}', 'FL:', '\tend']
    return out


def small_functions(n):
    out = list(HEAD)
    for i in range(n):
        out += ['\txdef\t_s%d' % i, '_s%d:' % i, 'FL:', '\tmov\tr1,#%d' % (i % 250),
                '\tadd\tr0,r0,r1', '\tcmp\tr0,#9', '\tbgt\tL%d' % (2 * i), '\tmov\tr0,#0',
                'L%d:' % (2 * i), '\tuse\t[r0]', '\tbx\tlr', 'FL:']
    return out + ['\tend']


def timed(kyopt, lines, work, tag):
    path = os.path.join(work, tag + '.s')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    proc = subprocess.Popen([kyopt, '-o', path + '.out', path], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit('kyopt failed on %s: %s' % (tag, err.decode(errors='replace')[:500]))
    return usage.ru_utime + usage.ru_stime


def main():
    args = sys.argv[1:]
    keep = None
    if len(args) >= 2 and args[0] == '--keep':
        keep = args[1]
        args = args[2:]
    kyopt = args[0] if args else 'kyopt'
    largest = int(args[1]) if len(args) > 1 else 64
    if keep:
        os.makedirs(keep, exist_ok=True)
        run(kyopt, largest, keep)
    else:
        with tempfile.TemporaryDirectory() as work:
            run(kyopt, largest, work)


def run(kyopt, largest, work):
    previous = None
    k = 1
    while k <= largest:
        t = timed(kyopt, big_function(k), work, 'big%d' % k)
        growth = '' if previous is None else '  x%.2f' % (t / previous if previous else 0)
        print('function %3dk lines: %7.3f s%s' % (k, t, growth))
        previous = max(t, 1e-6)
        k *= 2
    previous = None
    k = 2
    while k <= min(largest, 16):
        t = timed(kyopt, loop_function(k), work, 'loops%d' % k)
        growth = '' if previous is None else '  x%.2f' % (t / previous if previous else 0)
        print('loops    %3dk lines: %7.3f s%s' % (k, t, growth))
        previous = max(t, 1e-6)
        k *= 2
    for label, lines, tag in [('switch of 2,000 cases', switch(2000), 'switch'),
                              ('5,000 constants', constants(5000), 'constants'),
                              ('2,500 constants', constants(2500), 'constants-half'),
                              ('10,000 small functions', small_functions(10000), 'small'),
                              ('5,000 small functions', small_functions(5000), 'small-half')]:
        print('%-24s %7.3f s' % (label + ':', timed(kyopt, lines, work, tag)))


if __name__ == '__main__':
    main()
