#!/usr/bin/env python3
"""The linker's errors of placement, output, call graph and checksum table, one case each: links
a table of objects written byte by byte and prints "NAME: failed <stderr>" for a link that must
fail (status 1 and no output file; anything else prints "BAD STATUS") or "NAME: ok data HEX"
with the bytes of the first segment for one that must succeed. Objects are mkobj lines (see mkobj.py); a case may place its objects in a
directory (the module name is the path as the command file gives it).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import link_cases  # noqa: E402

work = sys.argv[1]
os.chdir(work)

CODE = 'section .text 0xC4 4'
# A function with a static frame of 4 bytes that its code uses (a frame nobody uses takes no
# room), and the segment the frames are overlaid in.
FRAME_USED = [CODE, 'sym _f.x 0 0x04 0', 'reloc 0 2', 'debug 0 1 0 4,0,_f.x']
SHARED = '+seg .text -b 0\n+seg .sh -b 0x100 -is\n'
# _f's frame in the standard area, _g's (a zpage symbol) in the page-zero area, both called.
FRAMES_BOTH_AREAS = ['section .text 0xC4 8', 'sym _f.x 0 0x04 0', 'sym _g.x 0 0x0C 0', 'reloc 0 2', 'reloc 4 3',
                     'debug 0 1 0 4,0,_f.x', 'debug 0 1 0 4,0,_g.x', 'debug 0 1 0 _main:_f', 'debug 0 1 0 _main:_g']


def directory_for(name, length):
    """A directory that makes the path of the case's first object `length` characters long."""
    return 'd' * 120 + '/' + 'e' * (length - 120 - 2 - len('%s-0.o' % name))


# name, objects, command-file text (the objects' names follow it), directory of the objects, fails
cases = [
    # A filled, windowed segment needs a window to split into.
    ('window-size-0', [[CODE]], '+seg .text -b 0\n+seg .fill -b 0x100 -w 0 -m 0x100 -f 0xff\n', '', True),
    # The linked file keeps a module's path in at most 255 characters.
    ('pathname-255', [[CODE]], '+seg .text -b 0\n', directory_for('pathname-255', 255), False),
    ('pathname-256', [[CODE]], '+seg .text -b 0\n', directory_for('pathname-256', 256), True),
    # Static frames need a shared segment to overlay them in, and an empty one.
    ('static-frame-no-shared-segment', [[CODE, 'debug 0 1 0 4,0,_f.x']], '+seg .text -b 0\n', '', True),
    ('static-frame-shared-not-empty', [[CODE, 'section .sh 0x40 4', 'debug 0 1 0 4,0,_f.x']],
     '+seg .text -b 0\n+seg .sh -b 0x100 -is\n', '', True),
    ('static-frame-recursive', [FRAME_USED + ['debug 0 1 0 _main:_f', 'debug 0 1 0 _f:_f']], SHARED, '', True),
    ('static-frame-reentrant', [FRAME_USED + ['debug 0 1 0 4,0;_isr', 'debug 0 1 0 _main:_f', 'debug 0 1 0 _isr:_f']],
     SHARED, '', True),
    ('static-frame-shared', [FRAME_USED + ['debug 0 1 0 _main:_f']], SHARED, '', False),
    ('static-frame-overlaid', [[CODE, 'debug 0 1 0 4,0,_f.x']], '+seg .text -b 0\n+seg .sh -b 0x100 -is\n', '',
     False),
    # Frames of both areas (a zpage frame symbol puts its function in the page-zero one) need
    # both shared segments.
    ('static-frame-no-page-zero-segment', [FRAMES_BOTH_AREAS], '+seg .text -b 0\n+seg .sh -b 0x100 -is\n', '', True),
    ('static-frame-no-standard-segment', [FRAMES_BOTH_AREAS], '+seg .text -b 0\n+seg .zp -b 0x80 -iz\n', '', True),
    ('static-frame-both-areas', [FRAMES_BOTH_AREAS], '+seg .text -b 0\n+seg .zp -b 0x80 -iz\n+seg .sh -b 0x100 -is\n',
     '', False),
    # Processors whose call records name labels check that each function exists.
    ('dcall-unknown-function', [['proc 6 2', CODE, 'sym _f 0 0x05 1', 'debug 0 1 0 _f:_g']],
     '+seg .text -b 0\n', '', True),
    ('dcall-known-function', [['proc 6 2', CODE, 'sym _f 0 0x05 1', 'sym _g 2 0x05 1', 'debug 0 1 0 _f:_g']],
     '+seg .text -b 0\n', '', False),
]

for name, objects, commands, directory, fails in cases:
    link_cases.run_case(name, objects, commands, fails, lambda linked: 'data ' + link_cases.first_segment(linked)[1].hex(),
                        directory=directory)
