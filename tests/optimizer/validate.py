#!/usr/bin/env python3
"""Translation validation of kyopt: builds a source twice (kyopt with the "before" options, e.g.
the rules under test disabled with -d, and with the "after" options), assembles both with GNU as
for the Cortex-M0 against stubbed callees, and runs every function of both builds in the
emulator from the same random states (optval).

usage: validate.py input.s workdir seed states "before options" "after options" [m3]
With m3 the "before" build is the input in Thumb-2 mode (no lowering) assembled and run for a
Cortex-M3: the code generator's forms against kyopt's ARMv6-M lowering of them.
Stubbed callees change only what the optimizer's tables say they change, so code that relies on
a register surviving a call is checked too."""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# What each runtime routine writes (besides the flags), as the optimizer's table states it.
ROUTINE_BODIES = {
    'r0-r3': ['eors r0,r2', 'adds r1,r1,r3', 'movs r2,#0x21', 'movs r3,#0x31'],
    'r0-r1': ['eors r0,r1', 'adds r0,#5', 'adds r1,#9'],
    'r0': ['adds r0,#11'],
    'r0>r0-r1': ['movs r1,#3', 'eors r1,r0', 'adds r0,#1'],
    'none': ['cmp r0,r1'],
}
ROUTINES = {'dadd': 'r0-r3', 'ddiv': 'r0-r3', 'dmul': 'r0-r3', 'dsub': 'r0-r3', 'dcmp': 'none',
            'fcmp': 'none', 'dneg': 'r0', 'fneg': 'r0', 'ftol': 'r0', 'ltof': 'r0', 'ultof': 'r0',
            'dtof': 'r0-r1', 'dtol': 'r0-r1', 'fadd': 'r0-r1', 'fdiv': 'r0-r1', 'fmul': 'r0-r1',
            'fsub': 'r0-r1', 'ldiv': 'r0-r1', 'lmod': 'r0-r1', 'ludv': 'r0-r1', 'lumd': 'r0-r1',
            'ftod': 'r0>r0-r1', 'ltod': 'r0>r0-r1', 'ultod': 'r0>r0-r1'}

# The switch dispatch: r0 indexes the table of 16-bit offsets that follows the call; each entry
# counts halfwords from the table's start, as the runtime's c_jtab reads it.
JTAB = ['push {r1}', 'mov r1,lr', 'subs r1,#1', 'lsls r0,r0,#1', 'ldrh r0,[r1,r0]',
        'lsls r0,r0,#1', 'adds r0,r1,r0', 'adds r0,#1', 'pop {r1}', 'bx r0']


def run(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def stubs(source_lines):
    calls, data, defined = set(), set(), set()
    for line in source_lines:
        f = line.split('\t')
        if len(f) > 2 and f[1] == 'xdef':
            defined.add(f[2].strip())
    for line in source_lines:
        f = line.split('\t')
        if len(f) < 3:
            continue
        if f[1] in ('bl', 'b'):
            calls.add(f[2].strip())
        for name in re.findall(r'[A-Za-z_][A-Za-z0-9_]*', f[2]):
            if name.startswith('_') and name not in defined:
                data.add(name)
    calls = {c for c in calls if not re.fullmatch(r'L\w*', c) and c not in defined}
    data -= calls
    out = ['\t.syntax unified', '\t.thumb', '\t.cpu cortex-m0', '\t.text', '\t.global __stop',
           '\t.thumb_func', '__stop:', '\tbkpt #0', '\tnop']
    for c in sorted(calls):
        out += ['\t.global %s' % c, '\t.thumb_func', '%s:' % c]
        if c == 'c_jtab':
            body = JTAB
        elif c.startswith('c_') and c[2:] in ROUTINES:
            body = ROUTINE_BODIES[ROUTINES[c[2:]]] + ['bx lr']
        else:
            # an external function: a result from its arguments, the scratch registers clobbered
            body = ['eors r0,r1', 'adds r0,#7', 'movs r1,#0x55', 'movs r2,#0x66', 'movs r3,#0x77',
                    'bx lr']
        out += ['\t' + b for b in body]
    out += ['\t.data', '\t.balign 4']
    for d in sorted(data):
        out += ['\t.global %s' % d, '%s:' % d, '\t.space 64']
    return out, sorted(defined)


def pair_results(source_lines):
    """Functions that return a value in r0 and r1: a use line naming r1 before their return."""
    pairs, current, pending = set(), None, False
    for line in source_lines:
        if re.match(r'^[A-Za-z_]\w*:$', line) and not line.startswith(('L', 'FL', 'VL', 'XL')):
            current, pending = line[:-1], False
        f = line.split('\t')
        if len(f) < 2:
            continue
        if f[1] == 'use':
            pending = 'r1' in f[2]
        elif f[1] == 'bl':
            pending = False
        elif (f[1] == 'bx' and f[2].strip() == 'lr') or (f[1] == 'pop' and 'pc' in f[2]):
            if pending and current:
                pairs.add(current)
            pending = False
    return pairs


def build(work, tag, kyopt_options, source, stub_lines, cpu='m0'):
    if cpu == 'm3':
        # the same source with a first line that selects Thumb-2 mode
        with open(source) as f:
            text = f.read().split('\n')
        text[0] = text[0].replace('M0', 'M3')
        source = os.path.join(work, tag + '.in.s')
        with open(source, 'w') as f:
            f.write('\n'.join(text))
    opt = os.path.join(work, tag + '.s')
    run(['kyopt'] + kyopt_options.split() + ['-o', opt, source])
    gnu = os.path.join(work, tag + '.gnu.s')
    with open(gnu, 'w') as f:
        run([sys.executable, os.path.join(HERE, 'to_gnu.py'), opt, cpu], stdout=f)
    stub = os.path.join(work, 'stubs.s')
    with open(stub, 'w') as f:
        f.write('\n'.join(stub_lines) + '\n')
    script = os.path.join(work, 'board.ld')
    with open(script, 'w') as f:
        f.write('SECTIONS { .text 0x0 : { *(.text*) } .data 0x20000000 : { *(.data*) *(.bss*) } }\n')
    objs = []
    for s in (stub, gnu):
        o = s[:-2] + '.' + tag + '.o'
        run(['arm-none-eabi-as', '-mcpu=cortex-' + cpu, '-mthumb', '-o', o, s])
        objs.append(o)
    elf = os.path.join(work, tag + '.elf')
    run(['arm-none-eabi-ld', '-T', script, '-o', elf] + objs)
    binary = os.path.join(work, tag + '.bin')
    run(['arm-none-eabi-objcopy', '-O', 'binary', '-j', '.text', elf, binary])
    symbols = {}
    nm = subprocess.run(['arm-none-eabi-nm', elf], check=True, capture_output=True, text=True)
    for line in nm.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16)
    return binary, symbols


def main():
    source, work, seed, states, before_opts, after_opts = sys.argv[1:7]
    before_cpu = sys.argv[7] if len(sys.argv) > 7 else 'm0'
    os.makedirs(work, exist_ok=True)
    with open(source) as f:
        lines = [l.rstrip('\n') for l in f]
    # a source kyopt reads in Thumb-2 mode (no "M0" on its first line) runs on a Cortex-M3
    after_cpu = 'm0' if lines and 'M0' in lines[0] else 'm3'
    if after_cpu == 'm3':
        before_cpu = 'm3'
    stub_lines, functions = stubs(lines)
    before, bsym = build(work, 'before', before_opts, source, stub_lines, before_cpu)
    after, asym = build(work, 'after', after_opts, source, stub_lines, after_cpu)
    if bsym['__stop'] != asym['__stop']:
        sys.exit('stub placement differs')
    wide = pair_results(lines)
    pairs = ['%s=%#x:%#x%s' % (f, bsym[f], asym[f], ':r1' if f in wide else '') for f in functions]
    env = dict(os.environ, OPTVAL_BEFORE_CPU=before_cpu, OPTVAL_AFTER_CPU=after_cpu)
    result = subprocess.run(['optval', before, after, hex(bsym['__stop']), seed, states] + pairs,
                            env=env)
    sys.exit(result.returncode)


if __name__ == '__main__':
    main()
