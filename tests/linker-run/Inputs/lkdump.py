#!/usr/bin/env python3
"""Prints a linked file (magic 0xCD) in plain lines, read here independently of the tool set's
own reader, so tests compare the linker's bytes with a second reading of the layout.

  lkdump.py FILE                      segments, init records, modules, symbols
  lkdump.py FILE --raw NAME OUT       writes the data of segment NAME to OUT
  lkdump.py FILE --idesc              the Cortex-M initialization descriptor at __idesc__, field
                                      by field
  lkdump.py FILE --vector-sum         sum of the first eight words of the segment at 0
  lkdump.py FILE --checksum TYPE      recomputes the checksum table at __ckdesc__ (8-bit
                                      rotate/xor sums; TYPE 1 global, 3 per range; 32-bit
                                      page, start and end)
"""
import struct
import sys


def read(path):
    data = open(path, 'rb').read()
    magic, ptype, pvar, nseg, scount, soff, ssize, dcount, doff, dsize = struct.unpack_from('>BBBBIIIIII', data, 0)
    assert magic == 0xCD, 'not a linked file'
    segs = []
    for i in range(nseg):
        attr, nl, name, doff_, dsz, roff, rsz, phys, log = struct.unpack_from('>BB14sIIIIII', data, 28 + 40 * i)
        segs.append(dict(num=i + 1, attr=attr, init=bool(nl & 0x80), name=name[:nl & 0x0F].decode(),
                         off=doff_, size=dsz, phys=phys, log=log,
                         data=data[doff_:doff_ + dsz] if doff_ and not attr & 1 else b''))
    syms, inits, modules = [], [], []
    p, end = soff, soff + ssize
    first = True
    in_modules = True
    while p < end:
        value, flags, sec, nl = struct.unpack_from('>IBBB', data, p)
        name = data[p + 7:p + 7 + nl].decode()
        p += 7 + nl
        if first and nl == 0 and flags == 0:
            for k in range(sec):
                n, l, nm, rp, rl = struct.unpack_from('>BB14sII', data, value + 24 * k)
                inits.append((n, nm[:l].decode(), rp, rl))
            first = False
            continue
        first = False
        if in_modules and flags == 0 and nl:
            secs = []
            for k in range(sec):
                n, l, nm, ph, lg = struct.unpack_from('>BB14sII', data, value + 24 * k)
                secs.append((n, bool(l & 0x80), nm[:l & 0x0F].decode(), ph, lg))
            modules.append((name, secs))
            continue
        in_modules = False
        syms.append((name, value, flags, sec))
    return dict(type=ptype, segs=segs, inits=inits, modules=modules, syms=syms, debug_count=dcount)


def rotl8(v):
    return ((v << 1) | (v >> 7)) & 0xFF


def verdict(stored, computed):
    if stored == computed:
        return 'equal'
    return 'complemented' if stored == computed ^ 0xFF else 'MISMATCH'


def main():
    f = read(sys.argv[1])
    args = sys.argv[2:]
    if args and args[0] == '--raw':
        seg = next(s for s in f['segs'] if s['name'] == args[1])
        open(args[2], 'wb').write(seg['data'])
        return
    if args and args[0] == '--idesc':
        addr, num = next((v, sg) for n, v, fl, sg in f['syms'] if n == '__idesc__')
        seg = f['segs'][num - 1]
        d = seg['data'][addr - seg['log']:]
        print('idesc size %d image %08x' % (len(d), struct.unpack_from('<I', d, 0)[0]))
        p = 4
        while d[p] != 0:
            ram, end = struct.unpack_from('<II', d, p + 4)
            print('idesc entry %02x pad %s ram %08x end %08x' % (d[p], d[p + 1:p + 4].hex(), ram, end))
            p += 12
        print('idesc end %s' % d[p:].hex())
        return
    if args and args[0] == '--vector-sum':
        seg = next(s for s in f['segs'] if s['phys'] == 0 and s['name'] not in ('.debug', '.info.'))
        words = struct.unpack_from('<8I', seg['data'], 0)
        print('vector word 7 %08x sum %08x' % (words[7], sum(words) & 0xFFFFFFFF))
        return
    if args and args[0] == '--checksum':
        ctype = int(args[1], 0)
        table_addr, num = next((v, sg) for n, v, fl, sg in f['syms'] if n == '__ckdesc__')
        table = f['segs'][num - 1]
        t = table['data'][table_addr - table['log']:]
        memory = {}
        for s in f['segs']:
            if s['name'] in ('.debug', '.info.'):
                continue
            for i, b in enumerate(s['data']):
                memory[s['log'] + i] = b
        even = bool(t[0] & 0x40)  # a padding byte follows each type byte and each 8-bit sum
        p, total = 0, 0
        while t[p] != 0:
            print('type %02x' % t[p])
            paged = bool(t[p] & 0x80)  # the range's bank (start >> bank shift) comes first
            p += 2 if even else 1
            if paged:
                print('page %x' % struct.unpack_from('<I', t, p)[0])
                p += 4
            start, end = struct.unpack_from('<II', t, p)
            p += 8
            sumv = 0 if ctype & 2 else total
            for a in range(start, end):
                sumv = rotl8(sumv) ^ memory.get(a, 0)
            if ctype & 2:
                print('range %08x-%08x stored %02x computed %02x %s' % (start, end, t[p], sumv, verdict(t[p], sumv)))
                p += 2 if even else 1
            else:
                total = sumv
                print('range %08x-%08x' % (start, end))
        p += 2 if even else 1
        if not ctype & 2:
            print('global stored %02x computed %02x %s' % (t[p], total, verdict(t[p], total)))
        return
    for s in f['segs']:
        print('segment %d %s attr %02x%s phys %08x log %08x size %d' % (
            s['num'], s['name'], s['attr'], ' initialized' if s['init'] else '', s['phys'], s['log'], s['size']))
    for n, name, rp, rl in f['inits']:
        print('init %d %s ram %08x %08x' % (n, name, rp, rl))
    for name, secs in f['modules']:
        print('module %s' % name)
        for n, removed, nm, ph, lg in secs:
            print('  section %s segment %d%s at %08x log %08x' % (nm, n, ' removed' if removed else '', ph, lg))
    for name, value, flags, sec in f['syms']:
        print('symbol %s %08x flags %02x segment %d' % (name, value, flags, sec))


if __name__ == '__main__':
    main()
