#!/usr/bin/env python3
"""Writes a relocatable object from a small text description (a test fixture, independent of
the assembler so that the linker's loading and relocation can be tested on exactly the bytes
wanted).

Lines ('#' comments):
  proc TYPE VARIANT
  section NAME ATTR SIZE [abs=ADDR] [fill=BYTE]   data of SIZE bytes (none for bss, ATTR & 1)
  bytes NAME ATTR DATA-HEX [STREAM-HEX...]        the data bytes and the raw relocation stream
  bss NAME ATTR SIZE                              a bss section (ATTR | 1) of SIZE bytes
  sym NAME VALUE FLAGS SECTION                    a symbol record (flags as numbers)
  debug KIND SECTION VALUE TEXT                   a debug or call record (kind 0)
  reloc OFFSET INDEX                              a 32-bit field of the last `section` refers to
                                                  section or symbol INDEX (code 12)
Options after the output name: --truncate N (keep N bytes), --poke OFFSET BYTE.
"""
import struct
import sys


def num(text):
    return int(text, 0)


def build(lines):
    proc = (14, 0)
    sections, symbols, debug = [], [], []
    for raw in lines:
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        f = line.split()
        if f[0] == 'proc':
            proc = (num(f[1]), num(f[2]))
        elif f[0] == 'section':
            opts = dict(o.split('=', 1) for o in f[4:])
            sections.append((f[1], num(f[2]), num(f[3]), num(opts.get('abs', '0')),
                             num(opts.get('fill', '0')), []))
        elif f[0] == 'bytes':
            # Data given byte by byte; the stream is taken as written (a bytes object).
            sections.append((f[1], num(f[2]), bytes.fromhex(f[3]), 0, 0,
                             bytes.fromhex(''.join(f[4:]))))
        elif f[0] == 'bss':
            sections.append((f[1], num(f[2]) | 1, num(f[3]), 0, 0, []))
        elif f[0] == 'reloc':
            sections[-1][5].append((num(f[1]), num(f[2])))
        elif f[0] == 'sym':
            symbols.append((f[1], num(f[2]), num(f[3]), num(f[4])))
        elif f[0] == 'debug':
            debug.append((num(f[1]), num(f[2]), num(f[3]), ' '.join(f[4:])))
    out = bytearray(28 + 40 * len(sections))
    descs = []
    for name, attr, size, addr, fill, relocs in sections:
        if attr & 1:
            descs.append((attr, name, 0, size, 0, 0, addr))
            continue
        data_offset = len(out)
        if isinstance(size, bytes):
            out += size
            size = len(size)
        else:
            out += bytes([fill]) * size
        stream, p = bytearray(), 0
        if isinstance(relocs, bytes):
            stream, relocs = bytearray(relocs), []
        for offset, index in sorted(relocs):
            gap = offset - p
            while gap >= 0x40:
                step = min(gap, 0x3FFF)
                stream += bytes([0x40 | (step >> 8), step & 0xFF])
                gap -= step
            if gap:
                stream.append(gap)
            stream += bytes([0x8C, index])
            p = offset + 4
        reloc_offset = len(out)
        out += stream
        descs.append((attr, name, data_offset, size, reloc_offset, len(stream), addr))
    symbol_offset = len(out)
    for name, value, flags, sec in symbols:
        nb = name.encode()
        out += struct.pack('>IBBB', value & 0xFFFFFFFF, flags, sec, len(nb)) + nb
    symbol_size = len(out) - symbol_offset
    debug_offset = len(out)
    for kind, sec, value, text in debug:
        tb = text.encode()
        out += struct.pack('>IBBB', value & 0xFFFFFFFF, kind, sec, len(tb)) + tb
    debug_size = len(out) - debug_offset
    struct.pack_into('>BBBBIIIIII', out, 0, 0xCC, proc[0], proc[1], len(sections), len(symbols),
                     symbol_offset, symbol_size, len(debug), debug_offset, debug_size)
    for i, (attr, name, doff, dsize, roff, rsize, addr) in enumerate(descs):
        nb = name.encode()[:14]
        struct.pack_into('>BB14sIIIIII', out, 28 + 40 * i, attr, len(nb), nb, doff, dsize, roff,
                         rsize, addr, addr)
    return out


def main():
    src, dst = sys.argv[1], sys.argv[2]
    with open(src) as f:
        out = build(f.readlines())
    args = sys.argv[3:]
    while args:
        if args[0] == '--truncate':
            out = out[:num(args[1])]
            args = args[2:]
        elif args[0] == '--poke':
            out[num(args[1])] = num(args[2])
            args = args[3:]
        else:
            sys.exit('unknown option ' + args[0])
    with open(dst, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
