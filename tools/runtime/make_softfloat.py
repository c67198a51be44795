#!/usr/bin/env python3
"""Writes softfloat.s: the runtime stand-in's float and double entries (float_entries.inc) and
the IEEE single and double routines of arm-none-eabi-gcc's Cortex-M0 libgcc they call, as kyasm
data, for the runtime stand-in that lets compiled C programs run in the emulator.

    make_softfloat.py OUTPUT.s

The routines are linked twice by GNU ld, at two bases; the words that differ by the distance
between the bases are absolute addresses (jump tables, literal pool addresses) and are written
as relocatable `dc.l` words, so the data run wherever the linker puts them (on a 4-byte
boundary, as pc-relative loads need). Every other halfword is written as it is. Each entry
point gets a label "sf" followed by its name without the "__aeabi" prefix.
"""
import os
import subprocess
import sys
import tempfile

ENTRIES = ['fadd', 'fsub', 'fmul', 'fdiv', 'dadd', 'dsub', 'dmul', 'ddiv', 'f2iz', 'f2uiz',
           'd2iz', 'd2uiz', 'i2f', 'ui2f', 'i2d', 'ui2d', 'f2d', 'd2f']
SECOND_BASE = 0x10000


def link(work, libgcc, base):
    elf = os.path.join(work, 'sf%x.elf' % base)
    undefined = []
    for e in ENTRIES:
        undefined += ['-u', '__aeabi_' + e]
    subprocess.run(['arm-none-eabi-ld', '-Ttext=0x%x' % base, '-e', '0x%x' % base] + undefined +
                   [libgcc, '-o', elf], check=True)
    image = os.path.join(work, 'sf%x.bin' % base)
    subprocess.run(['arm-none-eabi-objcopy', '-O', 'binary', elf, image], check=True)
    symbols = {}
    for line in subprocess.run(['arm-none-eabi-nm', elf], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16)
    with open(image, 'rb') as f:
        return f.read(), symbols


def main():
    libgcc = subprocess.run(['arm-none-eabi-gcc', '-mcpu=cortex-m0', '-mthumb',
                             '-print-libgcc-file-name'], check=True, capture_output=True,
                            text=True).stdout.strip()
    with tempfile.TemporaryDirectory() as work:
        first, symbols = link(work, libgcc, 0)
        second, _ = link(work, libgcc, SECOND_BASE)
    if len(first) != len(second) or len(first) % 4:
        raise SystemExit('the two links differ in size')
    relocated = set()
    for at in range(0, len(first), 4):
        a = int.from_bytes(first[at:at + 4], 'little')
        b = int.from_bytes(second[at:at + 4], 'little')
        if a == b:
            continue
        if b - a != SECOND_BASE or a >= len(first) + 1:
            raise SystemExit('word at 0x%x is no address inside the routines' % at)
        relocated.add(at)
    labels = {}
    for e in ENTRIES:
        labels.setdefault(symbols['__aeabi_' + e], []).append('sf' + e)
    # The runtime's float and double entries go first: they and the routines they call are one
    # object, which only a program with float or double arithmetic links.
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'float_entries.inc')) as f:
        entries = f.read().rstrip('\n').split('\n')
    out = ['; IEEE single and double routines (GNU libgcc for Cortex-M0, GPL with the runtime',
           '; library exception) as data, after the runtime\'s entries that call them (the text of',
           '; float_entries.inc); made by make_softfloat.py, do not edit.', ''] + entries + [
           '',
           '\txdef\t' + ', '.join('sf' + e for e in ENTRIES),
           '\talign\t4',
           'sfbase:']
    at = 0
    while at < len(first):
        for name in labels.get(at, []):
            out.append(name + ':')
        if at in relocated:
            out.append('\tdc.l\tsfbase+0x%x' % int.from_bytes(first[at:at + 4], 'little'))
            at += 4
        else:
            out.append('\tdc.w\t0x%04x' % int.from_bytes(first[at:at + 2], 'little'))
            at += 2
    with open(sys.argv[1], 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
