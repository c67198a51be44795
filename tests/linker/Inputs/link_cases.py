"""Runs one linker case of a table: writes its objects (mkobj lines) and command file, links them
and prints one line for FileCheck: "NAME: failed <stderr>" for a link that must fail (status 1
and no output file; anything else prints "BAD STATUS"), or "NAME: ok ..." with what `describe`
says of the linked file's bytes."""
import os
import struct
import subprocess

import mkobj


def first_segment(linked):
    """The linked file's processor variant and the bytes of its first segment."""
    offset, size = struct.unpack_from('>II', linked, 28 + 16)
    return linked[2], linked[offset:offset + size]


def run_case(name, objects, commands, fails, describe, options=(), directory=''):
    paths = []
    for i, lines in enumerate(objects):
        path = os.path.join(directory, '%s-%d.o' % (name, i)) if directory else '%s-%d.o' % (name, i)
        if directory:
            os.makedirs(directory, exist_ok=True)
        with open(path, 'wb') as f:
            f.write(mkobj.build(lines))
        paths.append(path)
    with open(name + '.cmd', 'w') as f:
        f.write(commands + '\n'.join(paths) + '\n')
    out = name + '.lk'
    r = subprocess.run(['kylink'] + list(options) + ['-o', out, name + '.cmd'], capture_output=True, text=True)
    messages = r.stderr.strip().replace('\n', ' | ')
    messages = ' ' + messages if messages else ''
    if fails:
        status = 'failed' if r.returncode == 1 and not os.path.exists(out) else 'BAD STATUS %d' % r.returncode
        print('%s: %s%s' % (name, status, messages))
    elif r.returncode != 0:
        print('%s: BAD STATUS %d%s' % (name, r.returncode, messages))
    else:
        with open(out, 'rb') as f:
            print('%s: ok %s%s' % (name, describe(f.read()), messages))
