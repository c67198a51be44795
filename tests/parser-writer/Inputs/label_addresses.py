#!/usr/bin/env python3
"""Reads `kyobjdump -d` of an object built with -xx and prints, first, the address of each
source line's first line record ("line N 0x..."), then each C label's address as its .debug
entry gives it ("label NAME 0x..."): the entry whose name field is the label's name block
(class 18) and whose value is relocated against the code section."""
import re
import sys

data = bytearray()
relocs = {}  # .debug offset -> section index of the relocation
lines = {}
section = None
for text in sys.stdin:
    m = re.match(r'section (\d+) (\S+)', text)
    if m:
        section = m.group(2)
        continue
    m = re.match(r'\s+([0-9a-f]{8}): ((?:[0-9a-f]{2} ?)+)$', text)
    if m and section == '.debug':
        data += bytes.fromhex(m.group(2).replace(' ', ''))
        continue
    m = re.match(r'\s+reloc 0x([0-9a-f]+) .* index (\d+)', text)
    if m and section == '.debug':
        relocs[int(m.group(1), 16)] = int(m.group(2))
        continue
    m = re.match(r'record \d+ kind 0x08 section \d+ value (0x[0-9a-f]+) text "[^:]*:(\d+)', text)
    if m:
        lines.setdefault(int(m.group(2)), m.group(1))

for line in sorted(lines):
    print('line %d %s' % (line, lines[line]))


def word(offset):
    return int.from_bytes(data[offset:offset + 4], 'little')


for m in re.finditer(rb'([A-Za-z_][A-Za-z_0-9]*)\x00\x12', bytes(data)):
    name_block = m.start()
    for entry in range(0, len(data) - 15):
        if word(entry) == name_block and relocs.get(entry) is not None and entry + 4 in relocs:
            print('label %s 0x%08x type %d aux %d code-relative %s' % (
                m.group(1).decode(), word(entry + 4), word(entry + 8), word(entry + 12),
                'yes' if relocs[entry + 4] != relocs[entry] else 'no'))
