#!/usr/bin/env python3
"""One case of kyprd's read window: a linked file whose .debug holds a module record, its
closing function record, padding, the module path (LENGTH 'A's at OFFSET) and filling up to
SIZE bytes. kyprd either lists the path ("listed") or refuses it ("too-long").

usage: window_case.py WORKDIR LENGTH OFFSET SIZE listed|too-long
"""
import os
import subprocess
import sys

work, length, offset, size, expect = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
records = 8 + 32  # module record, then the closing function record (no globals)
assert offset >= records and offset + length + 2 <= size
name = 'win-%d-%d-%d' % (length, offset, size)
desc = os.path.join(work, name + '.desc')
linked = os.path.join(work, name + '.lnk')
with open(desc, 'w') as f:
    f.write('linked\nprocessor 14 0\nsegment .text 0xC4 0x100\n  hex 00 bf\n')
    f.write('segment .debug 0x40 0x0\n  label mod\n  word @path @close\n')
    f.write('  label close\n  word 0 @mod 0 1 40 0 0 0\n')
    if offset > records:
        f.write('  hex ' + ' '.join(['00'] * (offset - records)) + '\n')
    f.write('  label path\n  text "' + 'A' * length + '"\n  byte 0x8C\n')
    if size > offset + length + 2:
        f.write('  hex ' + ' '.join(['00'] * (size - offset - length - 2)) + '\n')
    f.write('debug file .debug @mod "a.c"\n')
subprocess.run(['mkdebugfile', desc, linked], check=True)
run = subprocess.run(['kyprd', linked], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
if expect == 'listed':
    want = (0, '\nC source file ' + 'A' * length + ':\n\n(no globals)\n', '')
else:
    want = (1, '', 'string too long\n')
got = (run.returncode, run.stdout.decode('latin-1'), run.stderr.decode('latin-1'))
if got != want:
    sys.exit('%s: expected %r\n   got %r' % (name, want, got))
