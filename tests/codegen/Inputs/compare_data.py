#!/usr/bin/env python3
"""Compiles a file of C declarations with kyparse, kygen and kyasm, and with
arm-none-eabi-gcc -mcpu=cortex-m0, and compares the bytes of every object gcc defines.
Doubles (objects declared "double") are compared word by word with the two words of each
double exchanged: kygen writes the word with the sign and exponent first.

usage: compare_data.py FILE.c WORKDIR
"""
import os
import re
import struct
import subprocess
import sys


def run(*cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit('%s failed (%d):\n%s%s' % (cmd[0], r.returncode, r.stdout, r.stderr))
    return r.stdout


def ky_objects(source, work):
    kyi, asm, plain, obj = (os.path.join(work, 'ky' + e) for e in ('.kyi', '.s', '.plain.s', '.o'))
    run('kyparse', '-rr', '-o', kyi, source)
    run('kygen', '-o', asm, kyi)
    with open(asm) as f, open(plain, 'w') as g:
        for line in f:
            if line.rstrip('\n') in ('FL:', 'VL:', 'XL:') or line.startswith('\tuse\t'):
                continue
            g.write(line)
    run('kyasm', '-o', obj, plain)
    with open(obj, 'rb') as f:
        data = f.read()
    sections, symbols = {}, {}
    for line in run('kyobjdump', obj).splitlines():
        m = re.match(r'section (\d+) (\S+) attributes \S+ data (0x[0-9a-f]+) size (\d+)', line)
        if m:
            sections[int(m.group(1))] = (m.group(2), int(m.group(3), 16), int(m.group(4)))
        m = re.match(r'symbol \d+ (\S+) value (0x[0-9a-f]+) flags \S+ section (\d+)', line)
        if m:
            symbols[m.group(1)] = (int(m.group(2), 16), int(m.group(3)))

    def content(name, size):
        value, sec = symbols['_' + name]
        sname, offset, ssize = sections[sec]
        if sname == '.bss':
            return bytes(size)
        return data[offset + value:offset + value + size]
    return content


def gcc_objects(source, work):
    obj = os.path.join(work, 'gcc.o')
    run('arm-none-eabi-gcc', '-mcpu=cortex-m0', '-mthumb', '-fdata-sections', '-fno-common', '-w',
        '-c', '-o', obj, source)
    found = []
    for line in run('arm-none-eabi-nm', '-S', '--defined-only', obj).splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in 'DdBbRr':
            found.append((parts[3], int(parts[1], 16), parts[2]))
    objects = {}
    for name, size, kind in found:
        if kind in 'Bb':
            objects[name] = bytes(size)
            continue
        for prefix in ('.data.', '.rodata.'):
            out = os.path.join(work, name + '.bin')
            r = subprocess.run(['arm-none-eabi-objcopy', '-O', 'binary', '--only-section=' + prefix + name,
                                obj, out], capture_output=True)
            if r.returncode == 0 and os.path.exists(out) and os.path.getsize(out) >= size:
                with open(out, 'rb') as f:
                    objects[name] = f.read()[:size]
                break
    return objects


def main():
    source, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    with open(source) as f:
        doubles = set(re.findall(r'^\s*double\s+(\w+)', f.read(), re.M))
    ky = ky_objects(source, work)
    gcc = gcc_objects(source, work)
    bad = 0
    for name, want in sorted(gcc.items()):
        got = ky(name, len(want))
        if name in doubles:
            got = b''.join(got[i + 4:i + 8] + got[i:i + 4] for i in range(0, len(got), 8))
        if got != want:
            bad += 1
            print('%s: kygen %s, gcc %s' % (name, got.hex(), want.hex()))
    print('%d of %d objects agree' % (len(gcc) - bad, len(gcc)))


if __name__ == '__main__':
    main()
