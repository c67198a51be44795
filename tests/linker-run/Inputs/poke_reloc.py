#!/usr/bin/env python3
"""Damages the first relocation record of section 1 of an object (a test fixture):
  poke_reloc.py OBJECT OUT --index N      its symbol/section index byte becomes N
  poke_reloc.py OBJECT OUT --skip N       a skip of N bytes is put in front of it
"""
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
attr, nl, name, doff, dsize, roff, rsize = struct.unpack_from('>BB14sIIII', data, 28)
p = roff
while data[p] < 0x80:  # skips in front of the first record
    p += 1 if data[p] < 0x40 else 2
if sys.argv[3] == '--index':
    assert not data[p] & 0x20, 'wide index'
    data[p + 1] = int(sys.argv[4], 0)
elif sys.argv[3] == '--skip':
    data[p:p] = bytes([int(sys.argv[4], 0)])
    struct.pack_into('>I', data, 28 + 28, rsize + 1)
    # everything behind the stream moves by one byte
    soff, ssize, dcount, doff2 = struct.unpack_from('>III', data, 8)[0], 0, 0, struct.unpack_from('>I', data, 20)[0]
    struct.pack_into('>I', data, 8, soff + 1)
    struct.pack_into('>I', data, 20, doff2 + 1)
    for i in range(1, data[3]):
        at = 28 + 40 * i
        d_off, d_size, r_off, r_size = struct.unpack_from('>IIII', data, at + 16)
        if d_off > roff:
            struct.pack_into('>I', data, at + 16, d_off + 1)
        if r_off > roff:
            struct.pack_into('>I', data, at + 24, r_off + 1)
open(sys.argv[2], 'wb').write(data)
