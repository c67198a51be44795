#!/usr/bin/env python3
"""Runs C programs through the chain (kyparse -m 0x3030 -rr, kygen, kyopt, kyasm, kylink) on
the emulated Cortex-M0 twice: as compiled, and with every call of a C function sent through
the call checker (callcheck.s), which fills r4-r11 with patterns before the call and reports
any of them, or sp, that differs after the return.

usage: run_callcheck.py WORKDIR [--big] [--host] [--mc] [--extra FILE.s]... [--kyparse OPTION]...
                        [--csmith SEED]... PROGRAM.c...

Per program it prints how many call sites it checks, every line the checker reports, and
whether the checked run gives the same output and status as the unchecked one (the checker
must be invisible to code that keeps the calling convention). --big links with the start-up
code for 2 MiB of RAM and runs with kyrun -r 0x200000; --extra assembles more modules into
every program (functions written by hand); --kyparse passes an option on to kyparse; --host
also compares the checked run's lines with those of the program built by host gcc; --mc has
llvm-mc-14 assemble kyopt's output and the extra modules as ARMv6-M code; --csmith adds the
program csmith makes from the seed with the options and harness of the csmith tests.

The rewriting works on kyopt's output: `bl _name` (and `bl Ln_name` of a static function)
becomes `bl` to a stub that hands the checker a record of the function (its address and name) in
r12 and leaves r0-r3, lr and sp as they were; `blx rN` becomes `mov r12,rN` and `bl __chk_ptr`.
Runtime routines (c_...) keep their own contract and are called directly.
"""
import os
import re
import subprocess
import sys

INPUTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(INPUTS)))
CSMITH = os.path.join(ROOT, 'tests', 'csmith', 'Inputs')

# A C function's label is _name, or Lnumber_name for a static one (a plain Lnumber is a far jump).
CALL = re.compile(r'^(\w*:)?\tbl\t(_\w+|L\d+_\w+)\s*(;.*)?$')
CALL_REG = re.compile(r'^(\w*:)?\tblx\t(r\d+|ip)\s*(;.*)?$')


def run(*cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit('%s failed (%d):\n%s%s' % (cmd[0], r.returncode, r.stdout, r.stderr))
    return r


def rewrite(text):
    """The program with its calls sent through the checker, and the number of call sites."""
    out, stubs, sites = [], {}, 0
    lines = text.splitlines()
    end = max(i for i, l in enumerate(lines) if l.strip() == 'end')
    for line in lines[:end]:
        m = CALL.match(line)
        r = CALL_REG.match(line)
        if m:
            name = m.group(2)
            stubs.setdefault(name, '__chk_s%d' % len(stubs))
            out.append('%s\tbl\t%s' % (m.group(1) or '', stubs[name]))
            sites += 1
        elif r:
            out.append('%s\tmov\tr12,%s' % (r.group(1) or '', r.group(2)))
            out.append('\tbl\t__chk_ptr')
            sites += 1
        else:
            out.append(line)
    out += ['\txref\t__chk_call, __chk_ptr', '\tswitch\t.text']
    for name, stub in stubs.items():
        # r12 = the record; the checker's address goes where the pop takes pc from
        out += ['\teven', '%s:' % stub, '\tsub\tsp,#4', '\tpush\t{r0}', '\tldr\tr0,=%s_r' % stub,
                '\tmov\tr12,r0', '\tldr\tr0,=__chk_call+1', '\tstr\tr0,[sp,#4]', '\tpop\t{r0,pc}',
                '\talign\t4', '%s_r:' % stub, '\tdc.l\t%s+1' % name, '\tdc.b\t"%s",0' % name.split('_', 1)[1]]
    out += lines[end:]
    return '\n'.join(out) + '\n', sites


def llvm_mc(source, work):
    """Whether llvm-mc-14 takes kyopt's output (in GNU syntax) as ARMv6-M code."""
    sys.path.insert(0, INPUTS)
    from run_big_frames import entry_labels
    gnu = run(sys.executable, os.path.join(ROOT, 'tests', 'optimizer', 'to_gnu.py'), source, 'm0').stdout
    target = os.path.join(work, os.path.basename(source) + '.gnu.s')
    with open(target, 'w') as f:
        f.write(entry_labels(gnu))
    run('llvm-mc-14', '-triple=thumbv6m-none-eabi', '-filetype=obj', '-o', target + '.o', target)
    return 'llvm-mc accepts the code'


def main():
    args = sys.argv[1:]
    work = args.pop(0)
    big = '--big' in args
    host = '--host' in args
    mc = '--mc' in args
    extras, programs, parse, seeds = [], [], [], []
    while args:
        a = args.pop(0)
        if a in ('--big', '--host', '--mc'):
            continue
        if a == '--extra':
            extras.append(args.pop(0))
        elif a == '--kyparse':
            parse.append(args.pop(0))
        elif a == '--csmith':
            seeds.append(args.pop(0))
        else:
            programs.append(a)
    os.makedirs(work, exist_ok=True)
    p = lambda n: os.path.join(work, n)
    if seeds:
        sys.path.insert(0, CSMITH)
        import run_csmith
        include = run_csmith.prepare(work)
        parse += ['-c99', '-i', include]
        for seed in seeds:
            run('csmith', '--seed', seed, *run_csmith.CSMITH_OPTIONS, '-o', p('s%s.c' % seed))
            programs.append(p('s%s.c' % seed))
    start = ['-d', 'BIG_RAM=1'] if big else []
    run('kyasm', *start, '-i', os.path.join(ROOT, 'tools', 'startup'), '-o', p('start.o'),
        os.path.join(ROOT, 'tools', 'startup', 'startup.s'))
    common = []
    for src in [os.path.join(CSMITH, 'put_text.s'), os.path.join(ROOT, 'tools', 'runtime', 'runtime.s'),
                os.path.join(ROOT, 'tools', 'runtime', 'softfloat.s'), os.path.join(INPUTS, 'callcheck.s')] + extras:
        obj = p('with_' + os.path.splitext(os.path.basename(src))[0] + '.o')
        run('kyasm', '-o', obj, src)
        common.append(obj)
    if mc:
        for extra in extras:
            print('%s: %s' % (os.path.basename(extra), llvm_mc(extra, work)))
    kyrun = ['kyrun', '-l', '200000000'] + (['-r', '0x200000'] if big else [])
    for program in programs:
        try:
            check_program(program, work, parse, common, kyrun, host)
            if mc:
                base = os.path.splitext(os.path.basename(program))[0]
                print('%s: %s' % (base, llvm_mc(p(base + '.s'), work)))
        except SystemExit as stop:
            print('%s: %s' % (os.path.basename(program), stop))


def check_program(program, work, parse, common, kyrun, host):
    p = lambda n: os.path.join(work, n)
    base = os.path.splitext(os.path.basename(program))[0]
    q = lambda ext: p(base + ext)
    run('kyparse', '-m', '0x3030', '-rr', *parse, '-o', q('.ki'), program)
    run('kygen', '-o', q('.k'), q('.ki'))
    run('kyopt', '-o', q('.s'), q('.k'))
    with open(q('.s')) as f:
        checked, sites = rewrite(f.read())
    with open(q('.chk.s'), 'w') as f:
        f.write(checked)
    results = []
    for kind in ('', '.chk'):
        run('kyasm', '-o', q(kind + '.o'), q(kind + '.s'))
        with open(q(kind + '.cmd'), 'w') as f:
            f.write('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n'
                    '+seg .data -b 0x20000000 -r 2 -n data\n+seg .bss -a data -r 2 -n bss\n')
            for o in [p('start.o'), q(kind + '.o')] + common:
                f.write(o + '\n')
            f.write('+def __sbss=start(bss)\n+def __ebss=end(bss)\n')
        run('kylink', '-o', q(kind + '.lk'), q(kind + '.cmd'))
        results.append(subprocess.run(kyrun + [q(kind + '.lk')], capture_output=True, text=True))
    plain, check = results
    print('%s: %d call sites checked' % (base, sites))
    reports = [l for l in check.stdout.splitlines() if l.startswith('callcheck ')]
    for line in reports:
        print('%s: %s' % (base, line))
    rest = [l for l in check.stdout.splitlines() if not l.startswith('callcheck ')]
    same = rest == plain.stdout.splitlines() and check.returncode == plain.returncode
    print('%s: %s (status %d%s)' % (base, 'same output checked and unchecked' if same else
                                    'OUTPUT DIFFERS checked %d' % check.returncode,
                                    plain.returncode, (', ' + plain.stderr.strip()) if plain.stderr else ''))
    if check.stderr:
        print('%s: checked run: %s' % (base, check.stderr.strip()))
    if host:
        includes = ['-I' + d for o, d in zip(parse, parse[1:]) if o == '-i']
        run('gcc', '-w', *includes, '-o', q('.host'), program,
            os.path.join(CSMITH, 'host_put_text.c'))
        theirs = subprocess.run([q('.host')], capture_output=True, text=True, timeout=900).stdout.splitlines()
        print('%s: %s' % (base, 'host gcc agrees' if theirs == rest[:-1] and rest[-1:] == ['exit 0'] else
                            'HOST DIFFERS: %s' % [l for l in rest if l not in theirs][:3]))


if __name__ == '__main__':
    main()
