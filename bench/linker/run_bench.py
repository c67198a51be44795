#!/usr/bin/env python3
"""Linker benchmark: links generated objects and a generated library, and reports wall time and
peak memory of each kylink run. Not run by ctest.

    python3 bench/linker/run_bench.py [--bin build/bin] [--keep DIR]

Scenarios: 1k, 10k and 50k public symbols spread over objects that refer to each other's
symbols; and a library of 1k members in which each member refers to the one listed before it,
so that every member loaded sends the directory scan back to its start.
"""
import argparse
import os
import shutil
import struct
import subprocess
import tempfile
import time


def write_object(path, defs, refs, text_size):
    """One .text section of text_size bytes; defined publics at 4-byte steps, then references."""
    out = bytearray(28 + 40)
    data_offset = len(out)
    out += bytes(text_size)
    reloc_offset = len(out)
    symbol_offset = len(out)
    for i, name in enumerate(defs):
        nb = name.encode()
        out += struct.pack('>IBBB', (4 * i) % max(text_size, 1), 0x85, 1, len(nb)) + nb
    for name in refs:
        nb = name.encode()
        out += struct.pack('>IBBB', 0, 0x04, 0, len(nb)) + nb
    symbol_size = len(out) - symbol_offset
    count = len(defs) + len(refs)
    struct.pack_into('>BBBBIIIIII', out, 0, 0xCC, 14, 0, 1, count, symbol_offset, symbol_size,
                     0, len(out), 0)
    struct.pack_into('>BB14sIIIIII', out, 28, 0xC4, 5, b'.text', data_offset, text_size,
                     reloc_offset, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(out)


def run(kylink, workdir, cmd_name):
    start = time.perf_counter()
    proc = subprocess.Popen([kylink, '-o', 'out.bin', cmd_name], cwd=workdir,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read().decode()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit('kylink failed (%d) on %s:\n%s' % (code, cmd_name, err[:2000]))
    return elapsed, usage.ru_maxrss  # KiB on Linux


def objects_scenario(work, kylink, total_symbols, per_object):
    count = total_symbols // per_object
    names = []
    for i in range(count):
        defs = ['s%d_%d' % (i, k) for k in range(per_object)]
        nxt = (i + 1) % count
        refs = ['s%d_%d' % (nxt, k) for k in range(0, per_object, 4)]
        name = 'o%d.o' % i
        write_object(os.path.join(work, name), defs, refs, 4 * per_object)
        names.append(name)
    cmd = 'objs%d.cmd' % total_symbols
    with open(os.path.join(work, cmd), 'w') as f:
        f.write('+seg .text -b 0\n' + '\n'.join(names) + '\n')
    return run(kylink, work, cmd)


def library_scenario(work, kylink, kylib, members, per_member):
    paths = []
    for i in range(members):
        defs = ['m%d_%d' % (i, k) for k in range(per_member)]
        refs = ['m%d_0' % (i - 1)] if i > 0 else []
        name = 'member%d.o' % i
        write_object(os.path.join(work, name), defs, refs, 4 * per_member)
        paths.append(name)
    subprocess.run([kylib, '-o', 'bench.lib'] + paths, cwd=work, check=True)
    write_object(os.path.join(work, 'main.o'), ['main'], ['m%d_0' % (members - 1)], 4)
    with open(os.path.join(work, 'lib.cmd'), 'w') as f:
        f.write('+seg .text -b 0\nmain.o\nbench.lib\n')
    return run(kylink, work, 'lib.cmd')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', default=os.path.join(here, '..', '..', 'build', 'bin'))
    ap.add_argument('--keep')
    args = ap.parse_args()
    kylink = os.path.abspath(os.path.join(args.bin, 'kylink'))
    kylib = os.path.abspath(os.path.join(args.bin, 'kylib'))
    work = args.keep or tempfile.mkdtemp(prefix='kylink-bench-')
    os.makedirs(work, exist_ok=True)
    try:
        print('%-32s %10s %12s' % ('scenario', 'seconds', 'peak KiB'))
        for total, per in ((1000, 10), (10000, 10), (50000, 50)):
            t, mem = objects_scenario(work, kylink, total, per)
            print('%-32s %10.3f %12d' % ('%d symbols, %d objects' % (total, total // per), t, mem))
        t, mem = library_scenario(work, kylink, kylib, 1000, 5)
        print('%-32s %10.3f %12d' % ('library, 1000 members chained', t, mem))
    finally:
        if not args.keep:
            shutil.rmtree(work)


if __name__ == '__main__':
    main()
