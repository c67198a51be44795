#!/usr/bin/env python3
"""Writes cmake/order/<pass>.txt for kyparse, kygen, kyopt and kyasm: the functions and variables
a run of the pass on a small unit touches, which the build places first in the statically linked
program (see ky_pass_program in cmake/ky.cmake). A small unit's run touches a few hundred of
them, scattered over a megabyte; each 64 KB window of code touched, and each page of data, is a
page fault, and on the machines the chain is measured on a fault costs tens of microseconds.

    python3 bench/chain/order_passes.py --build build [--rounds 15]

The build must be a plain one (static passes, linked by lld). Two sources of names:
- valgrind's callgrind lists every function a run executes. Under valgrind the C library picks
  its string routines for valgrind's processor (no AVX-512); where the program has an EVEX or
  AVX-512 form of such a routine, that form is listed instead. The indirect-function resolvers
  all run at start-up and are listed too.
- then, in rounds, the pass is linked with the list and run on the units under
  `perf record -e page-faults`; a fault in the program's own image outside the listed names adds
  the name at its address (this finds the data, and the code valgrind's run did not take).
Needs valgrind, perf and nm. Rerun after large changes of a pass; a stale list only costs speed.
"""
import argparse
import bisect
import os
import re
import shutil
import subprocess
import tempfile
import random

import bench_chain

ROOT = bench_chain.ROOT
PASSES = ('kyparse', 'kygen', 'kyopt', 'kyasm')
# Under valgrind the string routines run in these forms; natively the wider ones if present.
NARROW = re.compile(r'^(__\w+?)_(sse2|ssse3|sse4_1|sse4_2|avx2|avx)(_\w+)?$')


def make_inputs(bin_dir, work):
    """Three generated units and the C example, through the chain: {pass: [argument lists]}."""
    rng = random.Random(11)
    names = []
    for k in range(3):
        with open(os.path.join(work, 'o%d.c' % k), 'w') as f:
            f.write(bench_chain.unit_source(k, 20, rng))
        names.append('o%d' % k)
    shutil.copy(os.path.join(ROOT, 'examples', 'hello-c', 'main.c'), os.path.join(work, 'hello.c'))
    names.append('hello')
    for n in names:
        for argv in bench_chain.chain_commands(bin_dir, n):
            subprocess.run(argv, cwd=work, check=True, capture_output=True)
    inputs = {p: [] for p in PASSES}
    for n in names:
        steps = bench_chain.chain_commands(bin_dir, n)
        for p, argv in zip(PASSES, steps):
            # The same arguments with the output sent elsewhere, so the inputs stay as they are.
            out = argv.index('-o') + 1
            inputs[p].append(argv[1:out] + [os.path.join(work, 'scratch.out')] + argv[out + 1:])
    return inputs


def symbols(program):
    """Addresses (sorted) and names of the program's functions and variables."""
    out = subprocess.run(['nm', '-n', program], capture_output=True, text=True, check=True).stdout
    addrs, names = [], []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in 'tTdDbBrRiVvWw':
            addrs.append(int(parts[0], 16))
            names.append(parts[2])
    return addrs, names


def executed(program, inputs, work):
    """The names of the functions valgrind's runs of the program execute."""
    found = set()
    for i, args in enumerate(inputs[:2]):
        out = os.path.join(work, 'cg.%d' % i)
        subprocess.run(['valgrind', '--tool=callgrind', '--demangle=no', '--callgrind-out-file=' + out,
                        program] + args, cwd=work, check=True, capture_output=True)
        with open(out) as f:
            for line in f:
                m = re.match(r'^c?fn=\(\d+\) (\S+)', line)
                if m:
                    found.add(re.sub(r"'\d+$", '', m.group(1)))
    return found


def first_list(program, names_run):
    _, names = symbols(program)
    have = set(names)
    wide = {}
    for n in names:
        m = re.match(r'^(__\w+?)_(evex|avx512)', n)
        if m:
            wide.setdefault(m.group(1), []).append(n)
    order = []
    for n in sorted(names_run):
        m = NARROW.match(n)
        if m and m.group(1) in wide:
            order.extend(wide[m.group(1)])
        elif n in have:
            order.append(n)
    out = subprocess.run(['nm', program], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and (parts[1] == 'i' or 'ifunc' in parts[2]):
            order.append(parts[2])
    return list(dict.fromkeys(order))


def link_command(build, target, order_file, program):
    cmd = subprocess.run(['ninja', '-C', build, '-t', 'commands', 'bin/' + target], capture_output=True,
                         text=True, check=True).stdout.strip().splitlines()[-1]
    cmd = re.sub(r'^: && | && :$', '', cmd)
    cmd = re.sub(r' -fuse-ld=lld| -Wl,--symbol-ordering-file=\S+| -Wl,--no-warn-symbol-ordering', '', cmd)
    cmd = cmd.replace(' -o bin/%s ' % target, ' -o %s ' % program)
    return cmd + ' -fuse-ld=lld -Wl,--symbol-ordering-file=%s -Wl,--no-warn-symbol-ordering' % order_file


def faults(program, args, work):
    data = os.path.join(work, 'pf.data')
    subprocess.run(['perf', 'record', '-q', '-e', 'page-faults', '-c', '1', '-d', '-o', data, program] + args,
                   cwd=work, capture_output=True, check=True)
    out = subprocess.run(['perf', 'script', '-i', data, '-F', 'addr'], capture_output=True, text=True,
                         check=True).stdout
    return [int(x, 16) for x in out.split()]


def order_pass(build, target, inputs, work, rounds):
    program = os.path.join(work, target)
    order_file = os.path.join(work, target + '.order')
    open(order_file, 'w').close()
    cmd = link_command(build, target, order_file, program)
    subprocess.run(cmd, shell=True, cwd=build, check=True)
    order = first_list(program, executed(program, inputs, work))
    have = set(order)
    for _ in range(rounds):
        with open(order_file, 'w') as f:
            f.write(''.join(n + '\n' for n in order))
        subprocess.run(cmd, shell=True, cwd=build, check=True)
        addrs, names = symbols(program)
        new = []
        for args in inputs:
            for x in faults(program, args, work):
                i = bisect.bisect_right(addrs, x) - 1
                # Only the program's own image: the heap, the stack and the mappings lie far above.
                if i < 0 or x > addrs[-1] + 0x10000:
                    continue
                if names[i] not in have:
                    have.add(names[i])
                    new.append(names[i])
        if not new:
            break
        order += new
    return order


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(ROOT, 'build'))
    ap.add_argument('--rounds', type=int, default=15)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp()
    try:
        inputs = make_inputs(os.path.join(build, 'bin'), work)
        for target in PASSES:
            order = order_pass(build, target, inputs[target], work, args.rounds)
            with open(os.path.join(ROOT, 'cmake', 'order', target + '.txt'), 'w') as f:
                f.write('# Written by bench/chain/order_passes.py: what a small unit\'s run of %s touches,\n'
                        '# placed first in its link (cmake/ky.cmake).\n' % target)
                f.write(''.join(n + '\n' for n in order))
            print('%s: %d names' % (target, len(order)))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
