#!/usr/bin/env python3
"""Writes damaged copies of an object or linked file (both share the header and descriptor
layout) whose damage leaves every offset inside the file, so that only a reader that checks the
parts against each other sees it: python3 damage_layout.py FILE OUTDIR writes OUTDIR/<name> for
each row below."""
import os
import struct
import sys

# name: (header or descriptor field offset, change). Header: symbol count at 4, debug count at
# 16; symbol table size at 12. Descriptor of section/segment 1 (at 28): data offset at 44, size at 48.
DAMAGE = {
    'symcount': (4, -1),   # one symbol fewer: the last one's bytes are left over
    'dbgcount': (16, -1),  # one debug record fewer
    'symsize': (12, 1),    # the symbol table takes the first byte of the debug records
    'dataoff': (44, 1),    # section 1's data start one byte late, in its neighbour's bytes
    'datasize': (48, 1),   # section 1's data take one byte of the part behind them
    'shortdata': (48, -1),  # section 1's data one byte shorter: a byte between parts unused
}

src, out = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
base = os.path.splitext(os.path.basename(src))[0]
ext = os.path.splitext(src)[1]
for name, (at, delta) in DAMAGE.items():
    b = bytearray(data)
    struct.pack_into('>I', b, at, struct.unpack_from('>I', b, at)[0] + delta)
    with open(os.path.join(out, f'{base}-{name}{ext}'), 'wb') as f:
        f.write(b)
