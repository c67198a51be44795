#!/usr/bin/env python3
"""Builds a C program with kyparse, kygen and kyasm (the optimizer marks removed), links it
with the emulator's start-up code and a stand-in runtime, runs it with kyrun, and compares
its exit status with the same program built by host gcc.

usage: run_program.py PROGRAM.c RUNTIME.s STARTUP_DIR WORKDIR [--stack]

With --stack the program returns its deepest stack use in words (see stack_depth.c) and
that figure is compared with the "Stack size" of the linker's map, which the call-graph
records of kygen feed; no host run.
"""
import re
import os
import subprocess
import sys


def run(*cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit('%s failed (%d):\n%s%s' % (cmd[0], r.returncode, r.stdout, r.stderr))
    return r


def main():
    program, runtime, startup, work = sys.argv[1:5]
    stack = '--stack' in sys.argv[5:]
    os.makedirs(work, exist_ok=True)
    p = lambda n: os.path.join(work, n)
    run('kyparse', '-rr', '-o', p('prog.kyi'), program)
    run('kygen', '-o', p('prog.s'), p('prog.kyi'))
    with open(p('prog.s')) as f, open(p('plain.s'), 'w') as g:
        for line in f:
            if line.rstrip('\n') in ('FL:', 'VL:', 'XL:') or line.startswith('\tuse\t'):
                continue
            g.write(line)
    run('kyasm', '-o', p('prog.o'), p('plain.s'))
    run('kyasm', '-o', p('runtime.o'), runtime)
    run('kyasm', '-i', startup, '-o', p('startup.o'), os.path.join(startup, 'startup.s'))
    with open(p('run.cmd'), 'w') as f:
        f.write('+seg .text -b 0 -r 2 -n text\n+seg .data -b 0x20000000 -r 2 -n data\n'
                '+seg .bss -a data -r 2 -n bss\n')
        f.write('%s\n%s\n%s\n' % (p('startup.o'), p('prog.o'), p('runtime.o')))
        f.write('+def __sbss=start(bss)\n+def __ebss=end(bss)\n')
    run('kylink', '-m', p('run.map'), '-o', p('run.lk'), p('run.cmd'))
    emulated = subprocess.run(['kyrun', p('run.lk')], capture_output=True, text=True)
    if stack:
        with open(p('run.map')) as f:
            m = re.search(r'Stack size: (\d+)', f.read())
        mapped = int(m.group(1)) if m else -1
        used = 4 * emulated.returncode
        print('deepest %d bytes, map %d: %s' % (used, mapped, 'within' if 0 < used <= mapped else 'BEYOND'))
        return
    run('gcc', '-w', '-o', p('host'), program)
    host = subprocess.run([p('host')], capture_output=True)
    print('emulator %d, host %d' % (emulated.returncode, host.returncode))
    if emulated.stderr:
        print(emulated.stderr.strip())


if __name__ == '__main__':
    main()
