#!/usr/bin/env python3
"""The volatile access oracle: one C program built through the chain and by arm-none-eabi-gcc -O0,
both run on the emulated Cortex-M0 (kyrun) with the loads and stores inside marked memory logged;
the two logs must agree in count, order, address, size and value, and so must the exit value and
the text the programs print. A checksum cannot see a volatile access that was dropped, doubled,
merged or moved out of a loop; the log does.

    access_log.py --bin BIN --root ROOT --work DIR [--testbin DIR]
                  [--window BASE,SIZE]... [--watch SYMBOL]...
                  [--set ADDRESS,N,VALUE]... [--tick ADDRESS,K]
                  [--limit INSTRUCTIONS] [--parser-option OPT]... PROGRAM.c

  --window  memory watched at the same address in both builds: a peripheral's registers (memory
            outside flash and RAM is mapped as plain RAM for the run), e.g. 0x50000000,0x1000
  --watch   a public global of the program (its name in C), watched wherever each build put it;
            log lines name it as SYMBOL+OFFSET, so the two builds' layouts do not matter
  --set     the word at ADDRESS (inside watched memory) holds VALUE after the program's N-th
            load from it: a status bit that comes up after N polls
  --tick    the word at ADDRESS (inside watched memory) is incremented after every K-th load
            from any watched memory: a counter an interrupt handler would advance
            (ADDRESS: a number, or a watched SYMBOL or SYMBOL+OFFSET, found in each build)

  --qemu    run both builds on qemu's micro:bit board instead (-icount: its clocks count
            instructions), which delivers interrupts; no access log then, the text and the exit
            value are compared. With it, a program that takes interrupts names its own start-up
            code for the chain (--startup FILE.s, assembled with tools/startup on the include
            path) and its vector table for gcc (--gcc-source FILE.c --gcc-option=-DOWN_VECTORS)

Prints "same: N accesses, exit E" and exits 0, or "differs: ..." with both logs around the first
difference and exits 1 (the files stay in DIR: chain.log, gcc.log, p.s, g.elf). A lit test:

    RUN: %python %root/tests/csmith/Inputs/access_log.py --bin %bin --root %root --work %t \\
    RUN:   --window 0x50000000,0x1000 --watch ticks %S/Inputs/prog.c | FileCheck %s
    CHECK: same: {{[0-9]+}} accesses, exit 0

Other scripts import it: prepare(work) once, then compare(source, d, ...) per program. The gcc
build uses the start-up code and memory layout of the csmith comparison (gcc_start.c,
gcc_m0.ld); main's value is the exit status in both builds (mod 256). Every wait a program makes
needs a bound and a failure value of its own, so that a wrong build ends instead of hanging; the
instruction limit is the hang guard.
"""
import argparse
import os
import re
import subprocess
import sys

INPUTS = os.path.dirname(os.path.abspath(__file__))
# A pass or a run that has not ended by then hangs: generous, since a busy machine may be slow.
TIMEOUT = 300
LIMIT = 50000000
MAP_SYMBOL = re.compile(r'^(\S+)\s+([0-9a-f]{8})\s+defined', re.M)
LOG_LINE = re.compile(r'^([rwst]) ([0-9a-f]{8}) (\d) ([0-9a-f]{8}) @([0-9a-f]{8})$')
LINK = ('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n+seg .data -b 0x20000000 -r 2 -n data\n'
        '+seg .bss -a data -r 2 -n bss\n{rt}/startup.o\np.o\n{rt}/put.o\n{rt}/put_text.o\n{rt}/runtime.o\n'
        '{rt}/softfloat.o\n+def __sbss=start(bss)\n+def __ebss=end(bss)\n')


def sh(argv, cwd, timeout=TIMEOUT):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def prepare(bin_dir, root, work, startup=None):
    """The chain's start-up code (tools/startup/startup.s unless another is given) and runtime,
    assembled once into WORK/rt; returns that folder."""
    rt = os.path.join(work, 'rt')
    os.makedirs(rt, exist_ok=True)
    kyasm = os.path.join(bin_dir, 'kyasm')
    for argv in ([kyasm, '-i', os.path.join(root, 'tools/startup'), '-o', 'startup.o',
                  os.path.abspath(startup or os.path.join(root, 'tools/startup/startup.s'))],
                 [kyasm, '-o', 'put.o', os.path.join(root, 'tools/runtime/put.s')],
                 [kyasm, '-o', 'put_text.o', os.path.join(INPUTS, 'put_text.s')],
                 [kyasm, '-o', 'runtime.o', os.path.join(root, 'tools/runtime/runtime.s')],
                 [kyasm, '-o', 'softfloat.o', os.path.join(root, 'tools/runtime/softfloat.s')]):
        r = sh(argv, rt)
        if r.returncode != 0:
            raise SystemExit('runtime build failed: ' + (r.stderr or r.stdout))
    return rt


class Failure(Exception):
    pass


def build_chain(source, d, bin_dir, rt, parser_options=()):
    """p.lk and its symbols {C name: address} in d, through every pass of the chain."""
    steps = [[os.path.join(bin_dir, 'kyparse'), '-m', '0x3030', '-rr'] + list(parser_options) + ['-o', 'p.ki', source],
             [os.path.join(bin_dir, 'kygen'), '-o', 'p.k', 'p.ki'],
             [os.path.join(bin_dir, 'kyopt'), '-o', 'p.s', 'p.k'],
             [os.path.join(bin_dir, 'kyasm'), '-o', 'p.o', 'p.s']]
    with open(os.path.join(d, 'p.cmd'), 'w') as f:
        f.write(LINK.format(rt=rt))
    steps.append([os.path.join(bin_dir, 'kylink'), '-o', 'p.lk', '-m', 'p.map', 'p.cmd'])
    for argv in steps:
        try:
            r = sh(argv, d)
        except subprocess.TimeoutExpired:
            raise Failure('%s hangs' % os.path.basename(argv[0]))
        if r.returncode != 0:
            raise Failure('%s: %s' % (os.path.basename(argv[0]), (r.stderr + r.stdout).strip().splitlines()[:3]))
    with open(os.path.join(d, 'p.map')) as f:
        return {name[1:]: int(addr, 16) for name, addr in MAP_SYMBOL.findall(f.read()) if name.startswith('_')}


def build_gcc(source, d, options=('-O0',), sources=()):
    """g.elf in d (with more sources when given), and its symbols {name: (address, size)}."""
    r = sh(['arm-none-eabi-gcc', '-w', '-mcpu=cortex-m0', '-mthumb'] + list(options) +
           ['-ffreestanding', '-nostdlib', '-T', os.path.join(INPUTS, 'gcc_m0.ld'), source] +
           [os.path.abspath(x) for x in sources] + [os.path.join(INPUTS, 'gcc_start.c'), '-lgcc', '-o', 'g.elf'], d)
    if r.returncode != 0:
        raise Failure('arm-none-eabi-gcc: ' + r.stderr.strip()[:300])
    r = sh(['arm-none-eabi-nm', '-S', 'g.elf'], d)
    symbols = {}
    for line in r.stdout.splitlines():
        parts = line.split()
        if len(parts) == 4:
            symbols[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
    return symbols


def run_logged(kyrun, image, d, log, windows, sets, tick, limit, main):
    """Runs image under kyrun with windows (base, size) watched from main on (the start-up
    code's copy and clearing differ between builds); (status, text, log lines)."""
    argv = [kyrun, '-l', str(limit)]
    if windows:
        argv += ['-a', log, '-b', '0x%x' % main]
    with open(os.path.join(d, log), 'w'):
        pass  # empty unless something is watched
    for base, size in windows:
        argv += ['-w', '0x%x,0x%x' % (base, size)]
    for s in sets:
        argv += ['-s', s]
    if tick:
        argv += ['-t', tick]
    try:
        r = sh(argv + [image], d)
    except subprocess.TimeoutExpired:
        raise Failure('kyrun hangs on %s' % image)
    text = [l for l in r.stdout.splitlines() if not l.startswith('exit ')]
    if r.returncode >= 251:
        text.append('kyrun status %d: %s' % (r.returncode, r.stderr.strip()))
    with open(os.path.join(d, log)) as f:
        return r.returncode, text, f.read().splitlines()


def code_name(pc, code):
    """pc as function+offset (code: sorted (address, name) of the build's functions)."""
    best = None
    for addr, name in code:
        if addr > pc:
            break
        best = (addr, name)
    return '%s+0x%x' % (best[1], pc - best[0]) if best else '%08x' % pc


def normalize(lines, places, code=()):
    """Log lines as (event, where, size, value) with addresses inside a watched symbol named by
    it (places: (base, size, name)), and the pc of each apart as function+offset (for the report
    only)."""
    out, pcs = [], []
    for line in lines:
        m = LOG_LINE.match(line)
        if not m:
            out.append((line, '', '', ''))
            pcs.append('')
            continue
        kind, addr, size, value, pc = m.groups()
        a = int(addr, 16)
        where = '0x%08x' % a
        for base, length, name in places:
            if base <= a < base + length:
                where = name if a == base else '%s+%d' % (name, a - base)
        out.append((kind, where, size, value))
        pcs.append(code_name(int(pc, 16), code))
    return out, pcs


def show(log, pcs, at):
    lo = max(0, at - 4)
    return '\n'.join('    %5d  %s %s %s %s @%s%s' % (i + 1, *log[i], pcs[i], '   <--' if i == at else '')
                     for i in range(lo, min(len(log), at + 3)))


def compare(source, d, bin_dir, rt, kyrun, windows=(), watch=(), sets=(), tick=None, limit=LIMIT,
            parser_options=(), gcc_options=('-O0',), gcc_sources=()):
    """None when both builds of source make the same accesses, print the same text and exit with
    the same value; else what differs (a Failure for a build or a run that did not finish).
    Returns (verdict, summary)."""
    source = os.path.abspath(source)
    os.makedirs(d, exist_ok=True)
    chain_symbols = build_chain(source, d, bin_dir, rt, parser_options)
    gcc_symbols = build_gcc(source, d, gcc_options, gcc_sources)
    places = {'chain': [], 'gcc': []}
    for name in watch:
        if name not in gcc_symbols or name not in chain_symbols:
            raise Failure('no public symbol %s in %s' % (name, 'the gcc build' if name not in gcc_symbols
                                                          else 'the chain\'s build'))
        addr, size = gcc_symbols[name]
        places['gcc'].append((addr, size, name))
        places['chain'].append((chain_symbols[name], size, name))
    def where(rule, build):
        """A --set or --tick rule with its address as a number for one build."""
        first, _, rest = rule.partition(',')
        name, _, offset = first.partition('+')
        for base, _, symbol in places[build]:
            if symbol == name:
                return '0x%x,%s' % (base + int(offset or '0', 0), rest)
        try:
            int(name, 0)
        except ValueError:
            raise Failure('--set or --tick names %s, which is not watched' % name)
        return rule

    runs = {}
    for build, image in (('chain', 'p.lk'), ('gcc', 'g.elf')):
        wins = list(windows) + [(a, s) for a, s, _ in places[build]]
        main = chain_symbols['main'] if build == 'chain' else gcc_symbols['main'][0]
        status, text, log = run_logged(kyrun, image, d, build + '.log', wins, [where(s, build) for s in sets],
                                       where(tick, build) if tick else None, limit, main)
        symbols = chain_symbols if build == 'chain' else {k: v[0] for k, v in gcc_symbols.items()}
        code = sorted((a & ~1, n) for n, a in symbols.items() if a < 0x20000000 and not n.startswith('_'))
        runs[build] = (status, text) + normalize(log, places[build], code)
    cs, ct, clog, cpcs = runs['chain']
    gs, gt, glog, gpcs = runs['gcc']
    if gs >= 251:
        raise Failure('the gcc build does not end normally: %s' % gt[-1])
    problems = []
    if clog != glog:
        at = next((i for i, (a, b) in enumerate(zip(clog, glog)) if a != b), min(len(clog), len(glog)))
        problems.append('access %d of %d (gcc: %d): chain\n%s\n  gcc -O0\n%s' %
                        (at + 1, len(clog), len(glog), show(clog, cpcs, at), show(glog, gpcs, at)))
    if ct != gt:
        at = next((i for i, (a, b) in enumerate(zip(ct, gt)) if a != b), min(len(ct), len(gt)))
        problems.append('output line %d: chain %r, gcc %r' % (at + 1, ct[at] if at < len(ct) else None,
                                                              gt[at] if at < len(gt) else None))
    if cs != gs:
        problems.append('exit %d, gcc %d' % (cs, gs))
    if problems:
        return 'differs: ' + '\n'.join(problems), None
    return None, '%d accesses, exit %d' % (len(clog), cs)


def run_qemu(image, d):
    """(status, text) of an ELF run on qemu's micro:bit board. -icount makes the board's clocks
    count instructions, so that timers and SysTick advance alike on a busy machine."""
    try:
        r = sh(['qemu-system-arm', '-M', 'microbit', '-display', 'none', '-monitor', 'none', '-serial', 'none',
                '-icount', 'shift=0', '-chardev', 'stdio,id=s0,signal=off',
                '-semihosting-config', 'enable=on,target=native,chardev=s0', '-kernel', image], d)
    except subprocess.TimeoutExpired:
        raise Failure('%s hangs in qemu' % image)
    return r.returncode, r.stdout.splitlines()


def compare_on_qemu(source, d, bin_dir, rt, parser_options=(), gcc_options=('-O0',), gcc_sources=()):
    """Both builds of source run on qemu's micro:bit board, where interrupts are delivered (the
    emulator kyrun runs in has none): the same text and exit value, or what differs."""
    source = os.path.abspath(source)
    os.makedirs(d, exist_ok=True)
    build_chain(source, d, bin_dir, rt, parser_options)
    r = sh([os.path.join(bin_dir, 'kyelf'), '-p', '-o', 'p.elf', 'p.lk'], d)
    if r.returncode != 0:
        raise Failure('kyelf: ' + (r.stderr + r.stdout).strip())
    build_gcc(source, d, gcc_options, gcc_sources)
    cs, ct = run_qemu('p.elf', d)
    gs, gt = run_qemu('g.elf', d)
    problems = []
    if ct != gt:
        problems.append('output: chain %r, gcc %r' % (ct[:5], gt[:5]))
    if cs != gs:
        problems.append('exit %d, gcc %d' % (cs, gs))
    if problems:
        return 'differs on qemu: ' + '; '.join(problems), None
    return None, 'exit %d on qemu' % cs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--bin', required=True)
    ap.add_argument('--testbin')
    ap.add_argument('--root', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--window', action='append', default=[], metavar='BASE,SIZE')
    ap.add_argument('--watch', action='append', default=[], metavar='SYMBOL')
    ap.add_argument('--set', action='append', default=[], metavar='ADDRESS,N,VALUE')
    ap.add_argument('--tick', metavar='ADDRESS,K')
    ap.add_argument('--limit', type=int, default=LIMIT, help='instructions each build may run')
    ap.add_argument('--parser-option', action='append', default=[])
    ap.add_argument('--qemu', action='store_true',
                    help='run both builds on qemu\'s micro:bit board (interrupts; no access log)')
    ap.add_argument('--startup', help='the chain\'s start-up module instead of tools/startup/startup.s')
    ap.add_argument('--gcc-source', action='append', default=[], help='another source of the gcc build')
    ap.add_argument('--gcc-option', action='append', default=[], help='another option of the gcc build')
    ap.add_argument('program')
    args = ap.parse_args()
    bin_dir, root, work = (os.path.abspath(p) for p in (args.bin, args.root, args.work))
    testbin = os.path.abspath(args.testbin) if args.testbin else os.path.join(os.path.dirname(bin_dir), 'testbin')
    windows = []
    for w in args.window:
        base, size = (int(x, 0) for x in w.split(','))
        windows.append((base, size))
    os.makedirs(work, exist_ok=True)
    rt = prepare(bin_dir, root, work, args.startup)
    try:
        if args.qemu:
            verdict, summary = compare_on_qemu(args.program, os.path.join(work, 'run'), bin_dir, rt, args.parser_option,
                                               ['-O0'] + args.gcc_option, args.gcc_source)
        else:
            verdict, summary = compare(args.program, os.path.join(work, 'run'), bin_dir, rt,
                                       os.path.join(testbin, 'kyrun'), windows, args.watch, args.set, args.tick,
                                       args.limit, args.parser_option, ['-O0'] + args.gcc_option, args.gcc_source)
    except Failure as e:
        print('fails: %s' % e)
        return 1
    if verdict:
        print(verdict)
        return 1
    print('same: ' + summary)
    return 0


if __name__ == '__main__':
    sys.exit(main())
