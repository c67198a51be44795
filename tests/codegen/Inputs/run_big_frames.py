#!/usr/bin/env python3
"""Builds big_frames.c through kyparse -m 0x3030 -rr, kygen, kyopt and kyasm, links it with the
2 MiB start-up code, runs it with kyrun -r 0x200000 and compares its lines with host gcc's.
Also: the deepest stack use on the emulator must not exceed the "Stack size" of the linker's
map, and llvm-mc-14 must accept kyopt's output as ARMv6-M code.

usage: run_big_frames.py PROGRAM.c WORKDIR   (tools from PATH; prints what it found)
"""
import os
import re
import subprocess
import sys

INPUTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(INPUTS)))
CSMITH = os.path.join(ROOT, 'tests', 'csmith', 'Inputs')


def run(*cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit('%s failed (%d):\n%s%s' % (cmd[0], r.returncode, r.stdout, r.stderr))
    return r


def entry_labels(text):
    """llvm-mc takes no offset after a label in a literal load (ldr r0,LD3+8): each pool entry
    gets a label of its own (LD3_8) and the loads name it."""
    out, pool, offset = [], None, 0
    for line in text.splitlines():
        m = re.match(r'^(LD\d+):$', line)
        if m:
            pool, offset = m.group(1), 0
        elif pool and line.startswith('\t.word'):
            out.append('%s_%d:' % (pool, offset))
            offset += 4
        elif not line.startswith('\t.word'):
            pool = None
        line = re.sub(r'\b(LD\d+)\+(\d+)\b', r'\1_\2', line)
        # and wants '#' before a symbolic offset: [sp,OFST-4]
        out.append(re.sub(r'\[(\w+),(?!#|r\d+\]|sp\]|lr\])([^\]]+)\]', r'[\1,#\2]', line))
    return '\n'.join(out) + '\n'


def main():
    program, work = sys.argv[1:3]
    os.makedirs(work, exist_ok=True)
    p = lambda n: os.path.join(work, n)
    run('kyparse', '-m', '0x3030', '-rr', '-o', p('prog.ki'), program)
    run('kygen', '-o', p('prog.k'), p('prog.ki'))
    run('kyopt', '-o', p('prog.s'), p('prog.k'))
    run('kyasm', '-o', p('prog.o'), p('prog.s'))
    run('kyasm', '-d', 'BIG_RAM=1', '-i', os.path.join(ROOT, 'tools', 'startup'), '-o', p('start.o'),
        os.path.join(ROOT, 'tools', 'startup', 'startup.s'))
    run('kyasm', '-o', p('runtime.o'), os.path.join(ROOT, 'tools', 'runtime', 'runtime.s'))
    run('kyasm', '-o', p('softfloat.o'), os.path.join(ROOT, 'tools', 'runtime', 'softfloat.s'))
    run('kyasm', '-o', p('put_text.o'), os.path.join(CSMITH, 'put_text.s'))
    with open(p('run.cmd'), 'w') as f:
        f.write('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n'
                '+seg .data -b 0x20000000 -r 2 -n data\n+seg .bss -a data -r 2 -n bss\n')
        for o in ('start.o', 'prog.o', 'put_text.o', 'runtime.o', 'softfloat.o'):
            f.write(p(o) + '\n')
        f.write('+def __sbss=start(bss)\n+def __ebss=end(bss)\n')
    run('kylink', '-m', p('run.map'), '-o', p('run.lk'), p('run.cmd'))
    emulated = subprocess.run(['kyrun', '-r', '0x200000', '-l', '100000000', p('run.lk')],
                              capture_output=True, text=True)
    run('gcc', '-w', '-o', p('host'), program, os.path.join(CSMITH, 'host_put_text.c'))
    host = run(p('host')).stdout.splitlines()
    lines = emulated.stdout.splitlines()
    depth = [int(l.split()[1], 16) for l in lines if l.startswith('depth ')]
    for mine, theirs in zip([l for l in lines if not l.startswith(('depth', 'exit'))],
                            [l for l in host if not l.startswith('depth')]):
        print('emulator %s, host %s' % (mine, theirs))
    if emulated.returncode != 0 or emulated.stderr:
        print('kyrun status %d %s' % (emulated.returncode, emulated.stderr.strip()))
    with open(p('run.map')) as f:
        m = re.search(r'Stack size: (\d+)', f.read())
    mapped = int(m.group(1)) if m else -1
    used = depth[0] if depth else -1
    print('deepest use %s the map\'s stack size' % ('within' if 0 < used <= mapped else
                                                     'BEYOND (%d > %d)' % (used, mapped)))
    gnu = run(sys.executable, os.path.join(ROOT, 'tests', 'optimizer', 'to_gnu.py'), p('prog.s'), 'm0').stdout
    with open(p('prog.gnu.s'), 'w') as f:
        f.write(entry_labels(gnu))
    run('llvm-mc-14', '-triple=thumbv6m-none-eabi', '-filetype=obj', '-o', p('prog.llvm.o'), p('prog.gnu.s'))
    print('llvm-mc accepts the code')


if __name__ == '__main__':
    main()
