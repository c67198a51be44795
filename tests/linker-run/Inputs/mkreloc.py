#!/usr/bin/env python3
"""Writes a relocatable object with hand-made relocation streams (a test fixture, so that the
linker's generic relocation codes can be tried on exactly the bytes wanted).

Lines ('#' comments):
  proc TYPE VARIANT
  section NAME ATTR DATA-HEX [RELOC-HEX...]  data bytes and the raw relocation stream
  bss NAME ATTR SIZE
  sym NAME VALUE FLAGS SECTION
  debug KIND SECTION VALUE TEXT              a debug or call record (kind 0)
"""
import struct
import sys


def build(lines):
    proc = (14, 0)
    sections, symbols, debug = [], [], []
    for raw in lines:
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        f = line.split()
        if f[0] == 'proc':
            proc = (int(f[1], 0), int(f[2], 0))
        elif f[0] == 'section':
            sections.append((f[1], int(f[2], 0), bytes.fromhex(f[3]), bytes.fromhex(''.join(f[4:]))))
        elif f[0] == 'bss':
            sections.append((f[1], int(f[2], 0) | 1, int(f[3], 0), b''))
        elif f[0] == 'sym':
            symbols.append((f[1], int(f[2], 0), int(f[3], 0), int(f[4], 0)))
        elif f[0] == 'debug':
            debug.append((int(f[1], 0), int(f[2], 0), int(f[3], 0), ' '.join(f[4:])))
    out = bytearray(28 + 40 * len(sections))
    descs = []
    for name, attr, data, reloc in sections:
        if attr & 1:
            descs.append((attr, name, 0, data, 0, 0))
            continue
        doff = len(out)
        out += data
        roff = len(out)
        out += reloc
        descs.append((attr, name, doff, len(data), roff, len(reloc)))
    soff = len(out)
    for name, value, flags, sec in symbols:
        nb = name.encode()
        out += struct.pack('>IBBB', value & 0xFFFFFFFF, flags, sec, len(nb)) + nb
    ssize = len(out) - soff
    doff = len(out)
    for kind, sec, value, text in debug:
        tb = text.encode()
        out += struct.pack('>IBBB', value, kind, sec, len(tb)) + tb
    struct.pack_into('>BBBBIIIIII', out, 0, 0xCC, proc[0], proc[1], len(sections), len(symbols), soff, ssize,
                     len(debug), doff, len(out) - doff)
    for i, (attr, name, doff, dsize, roff, rsize) in enumerate(descs):
        nb = name.encode()[:14]
        struct.pack_into('>BB14sIIIIII', out, 28 + 40 * i, attr, len(nb), nb, doff, dsize, roff, rsize, 0, 0)
    return out


if __name__ == '__main__':
    with open(sys.argv[1]) as f:
        data = build(f.readlines())
    with open(sys.argv[2], 'wb') as f:
        f.write(data)
