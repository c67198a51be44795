#!/usr/bin/env python3
"""Links a table of small objects written byte by byte and prints one line per case for
FileCheck: "NAME: ok variant V data HEX" with the variant recorded in the linked file and the
bytes of its first segment, or "NAME: failed <stderr>" when the link must fail (status 1 and no
output file; anything else prints "BAD STATUS").

An object is a list of mkobj lines (see mkobj.py). Symbol index 1 + (number of sections) in a
relocation stream is the object's first symbol record.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import link_cases  # noqa: E402

work = sys.argv[1]
os.chdir(work)


def target(proc, value):
    """An object that defines `target` as an absolute value."""
    return ['proc %d %d' % proc, 'section .other 0xC4 4', 'sym target %d 0x05 0' % value]


def refs(proc, data, stream, section='.text', attr='0xC4'):
    """One code section with its raw relocation stream; symbol 2 refers to `target`."""
    return ['proc %d %d' % proc, 'bytes %s %s %s %s' % (section, attr, data, stream),
            'sym target 0 0x04 0']


M0 = (14, 0)
# Code and data, and a reference that asks for the checksum table.
CKOBJ = ['section .text 0xC4 4', 'section .data 0x40 4', 'sym __ckdesc__ 0 0x04 0']
TEXT = '+seg .text -b 0\n+seg .other -b 0x100\n'

# name, objects, command-file text (the objects' names follow it), options, fails
cases = [
    # Damaged relocation streams: one message naming the place, nothing applied after it.
    ('stream-record-cut', [refs(M0, '00' * 8, '8c'), target(M0, 0x40)], TEXT, [], True),
    ('stream-skip-cut', [refs(M0, '00' * 8, '04 41'), target(M0, 0x40)], TEXT, [], True),
    ('stream-addend-cut', [refs(M0, '00' * 8, '9f 02 13 00 00'), target(M0, 0x40)], TEXT, [], True),
    ('stream-bad-code', [refs(M0, '00' * 8, '83 02'), target(M0, 0x40)], TEXT, [], True),
    ('stream-bad-index', [refs(M0, '00' * 8, '8c 09'), target(M0, 0x40)], TEXT, [], True),
    ('stream-field-outside', [refs(M0, '00' * 8, '06 8c 02'), target(M0, 0x40)], TEXT, [], True),
    ('stream-cut-in-removal', [refs(M0, '00' * 8, '8c'), target(M0, 0x40)],
     '+seg .text -b 0 -k\n+seg .other -b 0x100\n', [], True),
    # Sections that do not fit their segment.
    ('bss-in-data-segment', [['section .data 0x40 4'], ['bss .data 0x40 4']], '+seg .data -b 0\n', [], True),
    ('data-in-bss-segment', [['bss .data 0x40 4'], ['section .data 0x40 4']], '+seg .data -b 0\n', [], True),
    ('segment-overflow', [['bss .bss 0x40 0x80000000', 'bss .bss 0x40 0x80000000']], '+seg .bss -b 0\n', [],
     True),
    # Bank checks (extended codes 0 and 1 on banked processors): no field changes.
    ('bank-crossing-call', [refs((1, 5), '00' * 4, '8f 02 00'),
                            ['proc 1 5', 'section .far 0xC4 4', 'sym target 0 0x85 1']],
     '+seg .text -b 0x8000\n+seg .far -b 0x10000 -o 0x8000\n', [], True),
    ('bank-unexpected-location', [refs((1, 5), '00' * 4, '8f 02 00'), target((1, 5), 0)],
     '+seg .text -b 0x8000\n+seg .other -b 0x100\n', [], True),
    ('bank-section-0-expected', [refs((6, 3), '00' * 4, '8f 02 00'), target((6, 3), 0)],
     '+seg .text -b 0x10000\n+seg .other -b 0x100\n', [], True),
    ('bank-section-crossing', [refs((6, 3), '00' * 4, '8f 02 00'), target((6, 3), 0x20000)],
     '+seg .text -b 0x10000\n+seg .other -b 0x100\n', [], True),
    ('bank-64k-crossing', [refs((9, 1), '00' * 4, '8f 02 00'), target((9, 1), 0x20000)], TEXT, [], True),
    # Generic fields whose checks depend on the processor.
    ('branch11-out-of-range', [refs((7, 1), '00' * 4, '91 02'), target((7, 1), 0x2000)], TEXT, [], True),
    ('branch11-in-range', [refs((7, 1), '00' * 4, '91 02'), target((7, 1), 0x100)], TEXT, [], False),
    ('pcrel-word-checked', [refs((1, 6), '00' * 4, '91 02'), target((1, 6), 0x9000)], TEXT, [], True),
    ('pcrel-word-unchecked', [refs((1, 1), '00' * 4, '91 02'), target((1, 1), 0x9000)], TEXT, [], False),
    ('bit-unsupported', [refs(M0, '00' * 4, '88 02 00 00 00'), target(M0, 0)], TEXT, [], True),
    ('bit-out-of-range', [refs((10, 0), '00' * 4, '88 02 00 00 00'), target((10, 0), 0)], TEXT, [], True),
    ('bit-in-range', [refs((10, 0), '00' * 4, '88 02 00 00 00'), target((10, 0), 0x7F100 + 3)], TEXT, [],
     False),
    # Processor fields: the message places the error where that processor's engine does.
    ('field-before-opcode', [refs((9, 0), '00' * 4, '01 8f 02 13 00 00 00 00'), target((9, 0), 0x80000)],
     TEXT, [], True),
    ('field-word-address', [refs((12, 0), '00' * 8, '04 8f 02 12 00 00 00 00'), target((12, 0), 0x10000)],
     TEXT, [], True),
    # Each processor's range checks, beside the largest value that fits (k = reloc_ext - 18).
    ('ep-offset-overflow', [refs((10, 2), '0000', '8f 02 13 00 00 00 00'), target((10, 2), 16)], TEXT, [], True),
    ('ep-offset-fits', [refs((10, 2), '0000', '8f 02 13 00 00 00 00'), target((10, 2), 15)], TEXT, [], False),
    ('u18-address-overflow', [refs((1, 12), '00', '8f 02 13 00 00 00 00'), target((1, 12), 0x40000)], TEXT, [],
     True),
    ('u18-address-fits', [refs((1, 12), '00', '8f 02 13 00 00 00 00'), target((1, 12), 0x3F000)], TEXT, [], False),
    ('2k-address-overflow', [refs((10, 0), '00', '8f 02 12 00 00 00 00'), target((10, 0), 0x800)], TEXT, [], True),
    ('2k-address-fits', [refs((10, 0), '00', '8f 02 12 00 00 00 00'), target((10, 0), 0x7FF)], TEXT, [], False),
    ('io-bit-out-of-range', [refs((7, 0), '00', '8f 02 18 00 00 00 00'),
                             target((7, 0), 0x1100) + ['sym __io__ 0x1000 0x05 0']], TEXT, [], True),
    ('io-bit-fits', [refs((7, 0), '00', '8f 02 18 00 00 00 00'), target((7, 0), 0x10FF) + ['sym __io__ 0x1000 0x05 0']],
     TEXT, [], False),
    # A far page serves only the values with its own upper bits, so the offset is below 256 by
    # construction: one page past it finds no far page at all ("far page out of range" cannot
    # be reached).
    ('far-page-next', [refs((7, 0), '00', '8f 02 15 00 00 00 00'), target((7, 0), 0x2100) + ['sym __fp0__ 0x2000 0x05 0']],
     TEXT, [], True),
    ('far-page-last-entry', [refs((7, 0), '00', '8f 02 15 00 00 00 00'),
                             target((7, 0), 0x20F8) + ['sym __fp0__ 0x2000 0x05 0']], TEXT, [], False),
    # The processor of the first object sets the bank shift when -bs did not: a page byte
    # (code 6) of 0x2C010 shows it.
    ('page-shift-1-5', [refs((1, 5), '00', '86 02 00 00 00'), target((1, 5), 0x2C010)], TEXT, [], False),
    ('page-shift-1-5-bs0', [refs((1, 5), '00', '86 02 00 00 00'), target((1, 5), 0x2C010)], TEXT, ['-bs0'],
     False),
    ('page-shift-6-3-bs0', [refs((6, 3), '00', '86 02 00 00 00'), target((6, 3), 0x2C010)], TEXT, ['-bs0'],
     False),
    ('page-shift-6-3-bs4', [refs((6, 3), '00', '86 02 00 00 00'), target((6, 3), 0x2C010)], TEXT, ['-bs4'],
     False),
    ('page-shift-1-12', [refs((1, 12), '00', '86 02 00 00 00'), target((1, 12), 0x2C010)], TEXT, [], False),
    ('page-shift-9-1', [refs((9, 1), '00', '86 02 00 00 00'), target((9, 1), 0x2C010)], TEXT, [], False),
    ('page-shift-14', [refs(M0, '00', '86 02 00 00 00'), target(M0, 0x2C010)], TEXT, [], False),
    # The initialization and checksum tables' placement errors (a reference to the table
    # symbol asks for the table).
    ('init-without-text', [['section .code 0xC4 4', 'sym __idesc__ 0 0x04 0']], '+seg .code -b 0\n', [], True),
    ('init-host-initialized', [['section .text 0xC4 4', 'section .data 0x40 4', 'sym __idesc__ 0 0x04 0']],
     '+seg .text -b 0 -id\n+seg .data -b 0x100\n', [], True),
    ('init-bss-segment', [['section .text 0xC4 4', 'bss .bss 0x40 4', 'sym __idesc__ 0 0x04 0']],
     '+seg .text -b 0\n+seg .bss -b 0x100 -id\n', [], True),
    ('checksum-without-table', [['section .text 0xC4 4', 'sym __ckdesc__ 0 0x04 0']], '+seg .text -b 0\n', [],
     True),
    ('checksum-table-not-empty', [['section .text 0xC4 4', 'sym __ckdesc__ 0 0x04 0']], '+seg .text -b 0 -ik\n',
     [], True),
    ('checksum-nothing-selected', [['section .text 0xC4 4', 'sym __ckdesc__ 0 0x04 0']],
     '+seg .text -b 0\n+seg .ck -b 0x100 -ik\n', [], True),
    # The table is sized during placement and written after relocation; the two must agree on
    # the ranges and their page fields (the table segment comes first, so its bytes are shown).
    # A segment chained with -o 0 behind one whose logical address differs is a range of its own.
    ('checksum-logical-apart', [CKOBJ], '+seg .ck -b 0x200 -ik\n+seg .text -b 0x1000 -o 0 -ck -n code\n'
     '+seg .data -a code -o 0 -ck\n', [], False),
    ('checksum-logical-joined', [CKOBJ], '+seg .ck -b 0x200 -ik\n+seg .text -b 0x1000 -o 0 -ck -n code\n'
     '+seg .data -a code -ck\n', [], False),
    # A chained segment is sized with a page when its chain starts above bank 0.
    ('checksum-chain-above-bank-0', [CKOBJ], '+seg .ck -b 0x200 -ik\n+seg .text -b 0x10000 -ck -n code\n'
     '+seg .data -a code -r 3 -ck\n', ['-bs16'], False),
    # A chain that starts in bank 0 and crosses into bank 1 after an alignment gap: the second
    # range is written with a page, and the table grows to hold it.
    ('checksum-chain-crossing-bank', [CKOBJ], '+seg .ck -b 0x200 -ik\n+seg .text -b 0xFFF4 -ck -n code\n'
     '+seg .data -a code -r 4 -ck\n', ['-bs16'], False),
]

# Variants that take over a link: a module of the second variant after one of the first.
for first, second in ((5, 7), (8, 7), (8, 12), (1, 9), (7, 5), (3, 4)):
    cases.append(('variant-1-%d-then-%d' % (first, second),
                  [['proc 1 %d' % first, 'section .text 0xC4 4'], ['proc 1 %d' % second, 'section .text 0xC4 4']],
                  '+seg .text -b 0\n', [], False))


def variant_and_data(linked):
    variant, data = link_cases.first_segment(linked)
    return 'variant %d data %s' % (variant, data.hex())


for name, objects, commands, options, fails in cases:
    link_cases.run_case(name, objects, commands, fails, variant_and_data, options=options)


def init_segment(linked):
    """The bytes of ".init": the initialization descriptor, then the images behind it."""
    for i in range(linked[3]):
        d = 28 + 40 * i
        if linked[d + 2:d + 2 + (linked[d + 1] & 0x0F)] == b'.init':
            offset, size = struct.unpack_from('>II', linked, d + 16)
            return 'init %s' % linked[offset:offset + size].hex()
    return 'no .init segment'


# The descriptor is sized before placement, with each entry's page decided on its chain's first
# segment, and written after it, with the page decided on the segment's own address. A segment
# chained behind one in bank 0 that itself lands in bank 1 gets a page the sizing did not count:
# the descriptor grows to hold it and the image moves behind it.
INITOBJ = ['section .text 0xC4 4', 'section .d0 0x40 8 fill=0x11', 'section .d1 0x40 4 fill=0x22',
           'sym __idesc__ 0 0x04 0']
init_cases = [
    ('init-page-as-sized', [INITOBJ], '+seg .text -b 0\n+seg .d0 -b 0x1fff0 -id -n first\n+seg .d1 -a first -id\n',
     ['-bs16'], False),
    ('init-page-not-sized', [INITOBJ], '+seg .text -b 0\n+seg .d0 -b 0xfff8 -id -n first\n+seg .d1 -a first -id\n',
     ['-bs16'], False),
]
for name, objects, commands, options, fails in init_cases:
    link_cases.run_case(name, objects, commands, fails, init_segment, options=options)
