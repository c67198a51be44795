"""Runs every program with each of its outputs pointed at the places that lose data when an
output is opened carelessly, and checks the exit status, that every input is byte-identical
afterwards, and which files remain.

Usage: outputs.py BIN_DIR WORK_DIR

Prints one line per failing case and exits 1 if there is any; prints the number of cases run.
"""
import os
import shutil
import stat
import subprocess
import sys
import threading

BIN = os.path.abspath(sys.argv[1])
WORK = sys.argv[2]

UNWRITABLE = '/proc'

# Sources every run starts from; a.o and o.lk are made from them once.
SOURCES = {
    'a.s': ' include "b.inc"\n dc.b 1\n',
    'b.inc': ' dc.b 2\n',
    'a.c': '#include "b.h"\nint x;\n',
    'b.h': 'int y;\n',
    'l.cmd': '+seg .text -b 0\na.o\n',
}

# Program, output kind, command ({OUT} is the output under test), the inputs the run reads, and
# the other files a successful run leaves. The intermediate file of a source without function
# bodies is empty, so nothing shows whether it was written: that row checks the rest.
PROGRAMS = [
    ('kyasm', 'object', ['kyasm', '-x', '-o', '{OUT}', 'a.s'], ['a.s', 'b.inc'], []),
    ('kyasm', 'listing', ['kyasm', '-o', 'k.o', '+l', '{OUT}', 'a.s'], ['a.s', 'b.inc'], ['k.o']),
    ('kyasm', 'error file', ['kyasm', '+e', '{OUT}', '-o', 'k.o', 'a.s'], ['a.s', 'b.inc'], ['k.o']),
    ('kyparse', 'output', ['kyparse', '-o', '{OUT}', 'a.c'], ['a.c', 'b.h'], []),
    ('kyparse', '-e output', ['kyparse', '-e', '-o', '{OUT}', 'a.c'], ['a.c', 'b.h'], []),
    ('kyparse', 'error file', ['kyparse', '+e', '{OUT}', '-o', 'p.i', 'a.c'], ['a.c', 'b.h'], ['p.i']),
    ('kylink', 'output', ['kylink', '-o', '{OUT}', 'l.cmd'], ['l.cmd', 'a.o'], []),
    ('kylink', 'map', ['kylink', '-o', 'k.lk', '-m', '{OUT}', 'l.cmd'], ['l.cmd', 'a.o'], ['k.lk']),
    ('kylink', 'error file', ['kylink', '-e', '{OUT}', '-o', 'k.lk', 'l.cmd'], ['l.cmd', 'a.o'], ['k.lk']),
    ('kyelf', 'output', ['kyelf', '-o', '{OUT}', 'o.lk'], ['o.lk'], []),
    ('kyprd', 'output', ['kyprd', '-o', '{OUT}', 'o.lk'], ['o.lk'], []),
]


def run(args, cwd):
    return subprocess.run([os.path.join(BIN, args[0])] + args[1:], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900)


def prepare(base):
    os.makedirs(base)
    for name, text in SOURCES.items():
        with open(os.path.join(base, name), 'w') as f:
            f.write(text)
    for args in (['kyasm', '-x', 'a.s'], ['kylink', '-o', 'o.lk', 'l.cmd']):
        r = run(args, base)
        if r.returncode != 0:
            sys.exit('fixture: %s failed: %s' % (' '.join(args), r.stderr.decode()))


def snapshot(d):
    """Name -> (kind, bytes) of every entry of the directory, links not followed."""
    out = {}
    for name in os.listdir(d):
        p = os.path.join(d, name)
        mode = os.lstat(p).st_mode
        if stat.S_ISLNK(mode):
            out[name] = ('link', os.readlink(p))
        elif stat.S_ISREG(mode):
            with open(p, 'rb') as f:
                out[name] = ('file', f.read())
        elif stat.S_ISFIFO(mode):
            out[name] = ('fifo', b'')
        else:
            out[name] = ('other', b'')
    return out


class FifoReader:
    """Drains a FIFO while the program runs, so that writing it never blocks."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.data = b''
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.loop)
        self.thread.start()

    def drain(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            if not chunk:
                return
            self.data += chunk

    def loop(self):
        while not self.done.wait(0.01):
            self.drain()

    def finish(self):
        self.done.set()
        self.thread.join()
        self.drain()
        os.close(self.fd)
        return self.data


def targets(inputs):
    """Where the output goes: (name, how to set it up, what the run must do)."""
    cases = []
    for name in inputs:
        cases.append(('same file as input ' + name, name, None, 'refused'))
        cases.append(('./ spelling of input ' + name, './' + name, None, 'refused'))
        cases.append(('hard link to input ' + name, 'hl', ('hard', name), 'refused'))
        cases.append(('symlink to input ' + name, 'sl', ('sym', name), 'refused'))
    cases.append(('new file', 'new.out', None, 'written'))
    cases.append(('symlink to a new file', 'sl', ('sym', 'real.out'), 'through link'))
    cases.append(('/dev/null', '/dev/null', None, 'device'))
    cases.append(('FIFO', 'fifo', ('fifo', None), 'fifo'))
    cases.append(('missing directory', 'nodir/out', None, 'cant create'))
    cases.append(('file in place of a directory', 'a.o/out', None, 'cant create'))
    cases.append(('full device', '/dev/full', None, 'full'))
    # A directory nobody may create files in, root included (root passes over permission bits):
    # the top of the process file system. A read-only directory of one's own stops other users.
    cases.append(('unwritable directory', os.path.join(UNWRITABLE, 'ky-out'), None, 'cant create'))
    if os.geteuid() != 0:
        cases.append(('read-only directory', 'ro/out', ('ro', None), 'cant create'))
    return cases


# Outputs a successful run writes without a byte in them (none: every program writes something).
EMPTY_OUTPUT = set()


def check_case(program, kind, command, inputs, side, target, index):
    label, out, setup, expect = target
    d = os.path.join(WORK, 'case%d' % index)
    shutil.copytree(os.path.join(WORK, 'base'), d, symlinks=True)
    if setup:
        how, what = setup
        if how == 'hard':
            os.link(os.path.join(d, what), os.path.join(d, out))
        elif how == 'sym':
            os.symlink(what, os.path.join(d, out))
        elif how == 'fifo':
            os.mkfifo(os.path.join(d, out))
        elif how == 'ro':
            os.mkdir(os.path.join(d, 'ro'), 0o555)
    error_file = kind == 'error file'
    # Nothing is written: such an output behaves like a clean run's error file.
    silent = error_file or (program, kind) in EMPTY_OUTPUT
    before = snapshot(d)
    reader = FifoReader(os.path.join(d, out)) if expect == 'fifo' else None
    try:
        r = run([a.replace('{OUT}', out) for a in command], d)
    finally:
        data = reader.finish() if reader else b''
    after = snapshot(d)
    problems = []

    def want(cond, text):
        if not cond:
            problems.append(text)

    for name in inputs:
        want(after.get(name) == before.get(name), 'input %s changed or gone' % name)
    new = sorted(set(after) - set(before))
    gone = sorted(set(before) - set(after))
    want(not gone, 'files gone: %s' % gone)
    want(not [n for n in after if '.tmp' in n], 'temporary file left')
    # An error file of a clean run is removed: it never counts as a file the run leaves.
    leaves = [] if error_file else [out]
    if expect == 'refused':
        want(r.returncode == 1, 'exit status %d, want 1' % r.returncode)
        want(b'would overwrite the input' in r.stderr, 'no refusal message')
        want(not new, 'a refused run left %s' % new)
    elif expect in ('cant create', 'full'):
        if expect == 'full' and silent:
            return []  # writing nothing, the run cannot find the device full
        want(r.returncode == 1, 'exit status %d, want 1' % r.returncode)
        want(b"can't" in r.stderr, 'no message')
        want(not new, 'a failed run left %s' % new)
    else:
        want(r.returncode == 0, 'exit status %d: %s' % (r.returncode, r.stderr.decode(errors='replace')))
        expected_new = sorted(set(side) | ({out} if expect == 'written' and not error_file else set())
                              | ({'real.out'} if expect == 'through link' and not error_file else set()))
        want(new == expected_new, 'left %s, want %s' % (new, expected_new))
        if expect == 'device':
            want(stat.S_ISCHR(os.stat('/dev/null').st_mode), '/dev/null is no longer a device')
        if expect == 'fifo':
            want(after.get(out, ('',))[0] == 'fifo', 'the FIFO was replaced')
            want(bool(data) != silent, 'FIFO received %d bytes' % len(data))
        if expect == 'through link':
            want(after.get(out) == before.get(out), 'the link was replaced')
        for name in leaves if expect == 'written' and not silent else []:
            want(after.get(name, ('', b''))[1] != b'', '%s is empty' % name)
    if problems:
        return ['%s %s -> %s: %s' % (program, kind, label, '; '.join(problems))]
    return []


def main():
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    prepare(os.path.join(WORK, 'base'))
    failures = []
    # The unwritable-directory cases only mean something where creating a file there fails.
    probe = os.path.join(UNWRITABLE, 'ky-probe')
    try:
        os.close(os.open(probe, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
        os.unlink(probe)
        failures.append('%s accepts new files: no unwritable directory on this machine' % UNWRITABLE)
    except OSError:
        pass
    count = 0
    for program, kind, command, inputs, side in PROGRAMS:
        for target in targets(inputs):
            count += 1
            failures += check_case(program, kind, command, inputs, side, target, count)
    for line in failures:
        print('FAIL:', line)
    print('%d cases, %d failed' % (count, len(failures)))
    if not stat.S_ISCHR(os.stat('/dev/null').st_mode):
        print('FAIL: /dev/null is no longer a device')
        return 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
