#!/usr/bin/env python3
"""Whole programs with kyopt's rules on and off: each C program goes through the pass recipe
twice, once with the default rules and once with every rule disabled by -d, and both builds run
on qemu's micro:bit board (Cortex-M0, semihosting). Their output and exit status must agree.
A difference is bisected down to the rule that makes it: each rule is switched on alone.

    rules_off.py --bin BIN --root ROOT --work DIR [--csmith SEED ...] [C-FILE ...]

Prints "same <program>" or "DIFFERENT <program>: ..." per program and "N same, N different";
exits 1 on any difference or a failed build."""
import argparse
import os
import shutil
import subprocess
import sys

# Every code of the rule lists and label lists, and the passes S0 and G0. F2 stays: the literal
# pools are how constants reach the code at all.
CODES = ('B2 F0 L2 L3 L1 S1 I3 M0 M1 M2 M3 M4 M5 E7 C5 T2 L0 L5 I1 S2 S3 D0 P0 P1 P3 P4 P5 A6 S5 '
         'T0 A1 A0 O0 X0 X2 X1 X3 A3 A4 N0 S4 B3 I2 C0 C1 C3 C4 E0 E1 E2 E4 E5 E6 D1 B0 B1 I0 T1 '
         'S0 G0').split()
CSMITH_OPTIONS = ['--no-argc', '--no-bitfields', '--no-packed-struct', '--no-float', '--no-longlong',
                  '--no-math64', '--max-funcs', '8', '--max-array-dim', '2',
                  '--max-array-len-per-dim', '6']
LINK = ('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n'
        '+seg .data -b 0x20000000 -r 2 -n data\n+seg .bss -a data -r 2 -n bss\n'
        '../startup.o\np.o\n../put.o\n../put_text.o\n../runtime.o\n../softfloat.o\n'
        '+def __sbss=start(bss)\n+def __ebss=end(bss)\n')


def sh(argv, cwd, timeout=900):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def checked(argv, cwd):
    r = sh(argv, cwd)
    if r.returncode != 0:
        raise RuntimeError('%s: %s' % (os.path.basename(argv[0]), (r.stderr or r.stdout).strip()[:300]))


def runtime(bin_dir, root, work):
    kyasm = os.path.join(bin_dir, 'kyasm')
    csmith_inputs = os.path.join(root, 'tests/csmith/Inputs')
    checked([kyasm, '-i', os.path.join(root, 'tools/startup'), '-o', 'startup.o',
             os.path.join(root, 'examples/hello/startup.s')], work)
    for name, src in (('put.o', 'tools/runtime/put.s'), ('runtime.o', 'tools/runtime/runtime.s'),
                      ('softfloat.o', 'tools/runtime/softfloat.s'),
                      ('put_text.o', 'tests/csmith/Inputs/put_text.s')):
        checked([kyasm, '-o', name, os.path.join(root, src)], work)
    include = os.path.join(work, 'include')
    os.makedirs(include, exist_ok=True)
    shutil.copy(os.path.join(csmith_inputs, 'csmith.h'), include)
    safe = '/usr/include/csmith/safe_math.h'
    if os.path.exists(safe):
        with open(safe) as f:
            text = f.read()
        with open(os.path.join(include, 'safe_math_int.h'), 'w') as f:
            f.write(text[:text.index('#ifdef __STDC__')] + '\n#endif\n')
    return include


def build(bin_dir, d, source, include, kyopt_options, tag):
    b = lambda p: os.path.join(bin_dir, p)
    checked([b('kyparse'), '-m', '0x3030', '-rr', '-c99', '-i', include, '-o', 'p.ki', source], d)
    checked([b('kygen'), '-o', 'p.k', 'p.ki'], d)
    checked([b('kyopt')] + kyopt_options + ['-o', 'p.s', 'p.k'], d)
    checked([b('kyasm'), '-o', 'p.o', 'p.s'], d)
    with open(os.path.join(d, 'p.cmd'), 'w') as f:
        f.write(LINK)
    checked([b('kylink'), '-o', tag + '.lk', 'p.cmd'], d)
    checked([b('kyelf'), '-p', tag + '.lk'], d)
    return os.path.join(d, tag + '.elf')


def run(elf, d):
    argv = ['qemu-system-arm', '-M', 'microbit', '-display', 'none', '-monitor', 'none',
            '-serial', 'none', '-chardev', 'stdio,id=s0,signal=off',
            '-semihosting-config', 'enable=on,target=native,chardev=s0', '-kernel', elf]
    try:
        r = subprocess.run(argv, cwd=d, capture_output=True, text=True, timeout=900,
                           stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return ('timeout', '')
    return (r.returncode, r.stdout)


def outcome(bin_dir, d, source, include, disabled, tag):
    options = ['-d', ''.join(disabled)] if disabled else []
    return run(build(bin_dir, d, source, include, options, tag), d)


def bisect(bin_dir, d, source, include, off):
    """The rules that alone (every other rule off) change the result."""
    guilty = []
    for code in CODES:
        got = outcome(bin_dir, d, source, include, [c for c in CODES if c != code], 'one')
        if got != off:
            guilty.append(code)
    return guilty


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--root', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--csmith', type=int, nargs='*', default=[])
    ap.add_argument('sources', nargs='*')
    args = ap.parse_args()
    bin_dir, root, work = (os.path.abspath(p) for p in (args.bin, args.root, args.work))
    os.makedirs(work, exist_ok=True)
    include = runtime(bin_dir, root, work)
    programs = [(os.path.basename(s), os.path.abspath(s)) for s in args.sources]
    for seed in args.csmith:
        d = os.path.join(work, 's%d' % seed)
        os.makedirs(d, exist_ok=True)
        checked(['csmith', '--seed', str(seed)] + CSMITH_OPTIONS + ['-o', 's.c'], d)
        programs.append(('csmith seed %d' % seed, os.path.join(d, 's.c')))
    same = different = 0
    for name, source in programs:
        d = os.path.join(work, name.replace(' ', '_'))
        os.makedirs(d, exist_ok=True)
        try:
            on = outcome(bin_dir, d, source, include, [], 'on')
            off = outcome(bin_dir, d, source, include, CODES, 'off')
        except RuntimeError as e:
            print('DIFFERENT %s: build failed: %s' % (name, e), flush=True)
            different += 1
            continue
        if on == off and on[0] != 'timeout':
            print('same %s (status %s, %d bytes of output)' % (name, on[0], len(on[1])), flush=True)
            same += 1
            continue
        guilty = bisect(bin_dir, d, source, include, off)
        print('DIFFERENT %s: rules on %r, off %r; rules that alone change it: %s'
              % (name, on[:1] + (on[1][:200],), off[:1] + (off[1][:200],), ' '.join(guilty) or 'none alone'),
              flush=True)
        different += 1
    print('%d same, %d different' % (same, different))
    return 1 if different else 0


if __name__ == '__main__':
    sys.exit(main())
