#!/usr/bin/env python3
"""Prints parts of a kyasm object for tests: a section's bytes or the debug record table.

  objtool.py FILE section NAME   -> the section's data as hex, 16 bytes a line
  objtool.py FILE records        -> one line per debug record: value kind section "text"
  objtool.py FILE sections       -> one line per section: name attributes size
  objtool.py FILE relocs NAME    -> the section's relocation stream as hex
Every integer outside section data is big-endian; the layout is read with bounds checks.
"""
import struct
import sys


def fail(msg):
    sys.stderr.write('objtool: %s\n' % msg)
    sys.exit(2)


def read(data, off, fmt):
    size = struct.calcsize(fmt)
    if off + size > len(data):
        fail('truncated at %d' % off)
    return struct.unpack_from(fmt, data, off)


def main():
    path, what = sys.argv[1], sys.argv[2]
    data = open(path, 'rb').read()
    magic, ptype, variant, nsec, nsym, symoff, symsize, ndbg, dbgoff, dbgsize = read(
        data, 0, '>BBBBIIIIII')
    if magic != 0xCC:
        fail('not an object')
    sections = []
    for i in range(nsec):
        d = 28 + 40 * i
        attr, nlen = read(data, d, '>BB')
        name = data[d + 2:d + 2 + nlen].decode('latin-1')
        doff, dsize, roff, rsize, phys, log = read(data, d + 16, '>IIIIII')
        sections.append((name, attr, doff, dsize, roff, rsize))
    if what == 'sections':
        for name, attr, doff, dsize, roff, rsize in sections:
            print('%s %02x %d' % (name, attr, dsize))
    elif what == 'section':
        for name, attr, doff, dsize, roff, rsize in sections:
            if name == sys.argv[3]:
                body = data[doff:doff + dsize] if not attr & 1 else b''
                for k in range(0, len(body), 16):
                    print(' '.join('%02x' % b for b in body[k:k + 16]))
                return
        fail('no section %s' % sys.argv[3])
    elif what == 'relocs':
        for name, attr, doff, dsize, roff, rsize in sections:
            if name == sys.argv[3]:
                body = data[roff:roff + rsize]
                print(' '.join('%02x' % b for b in body))
                return
        fail('no section %s' % sys.argv[3])
    elif what == 'records':
        off = dbgoff
        for _ in range(ndbg):
            value, kind, sec, tlen = read(data, off, '>IBBB')
            text = data[off + 7:off + 7 + tlen]
            if len(text) != tlen:
                fail('truncated record')
            print('%08x %02x %d "%s"' % (value, kind, sec, text.decode('latin-1')))
            off += 7 + tlen
        if off != dbgoff + dbgsize:
            fail('debug size %d does not match the records (%d)' % (dbgsize, off - dbgoff))
    else:
        fail('unknown request ' + what)


main()
