"""Minimal reader of kyasm objects for the encoder tests: section bytes and relocation records.

Independent of the C++ reader on purpose, so a layout slip in the writer shows up here too.
"""
import struct


def sections(path):
    """Returns {name: (attributes, data bytes, relocation stream bytes)}."""
    blob = open(path, 'rb').read()
    if len(blob) < 28 or blob[0] != 0xCC:
        raise ValueError('%s: not an object' % path)
    count = blob[3]
    out = {}
    for i in range(count):
        d = blob[28 + 40 * i: 28 + 40 * (i + 1)]
        attributes, name_length = d[0], d[1]
        name = d[2:2 + name_length].decode('latin-1')
        data_offset, data_size, reloc_offset, reloc_size = struct.unpack('>4I', d[16:32])
        data = b'' if attributes & 0x01 else blob[data_offset:data_offset + data_size]
        out[name] = (attributes, data, blob[reloc_offset:reloc_offset + reloc_size])
    return out


def relocations(stream):
    """Decodes a relocation stream into (offset, code, pcrel, index, ext, addend) tuples."""
    p = 0
    i = 0
    out = []
    widths = {0: 1, 1: 2, 2: 4, 4: 1, 6: 1, 7: 2, 8: 2, 9: 3, 10: 1, 11: 2, 12: 4}
    while i < len(stream):
        b = stream[i]
        i += 1
        if b < 0x40:
            p += b
            continue
        if b < 0x80:
            p += ((b & 0x3F) << 8) | stream[i]
            i += 1
            continue
        code = b & 0x0F
        pcrel = bool(b & 0x10)
        if b & 0x20:
            index = (stream[i] << 8) | stream[i + 1]
            i += 2
        else:
            index = stream[i]
            i += 1
        ext = None
        addend = None
        width = widths.get(code, 0)
        if code == 15:
            ext = stream[i]
            i += 1
            if ext:
                addend = struct.unpack('>i', stream[i:i + 4])[0]
                i += 4
            width = 4
        elif code in (4, 6, 8, 10):
            i += 3
        elif code in (5, 7, 9, 11):
            i += 2
        out.append((p, code, pcrel, index, ext, addend))
        p += width
    return out


def main(argv):
    """kyobject.py OBJECT [SECTION]: prints each section's bytes as halfwords (little-endian
    Thumb order) and its relocation records, for FileCheck."""
    import sys
    for name, (attributes, data, stream) in sections(argv[1]).items():
        if len(argv) > 2 and name != argv[2]:
            continue
        print('section %s attributes %02x size %d' % (name, attributes, len(data)))
        for off in range(0, len(data), 16):
            chunk = data[off:off + 16]
            print('  %04x:%s' % (off, ''.join(' %02x' % b for b in chunk)))
        for off, code, pcrel, index, ext, addend in relocations(stream):
            print('  reloc at %04x code %d%s index %d%s' % (
                off, code, ' pcrel' if pcrel else '', index,
                '' if ext is None else ' ext %#x addend %d' % (ext, addend or 0)))
    sys.stdout.flush()


if __name__ == '__main__':
    import sys
    main(sys.argv)
