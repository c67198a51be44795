"""What a failed, refused or interrupted run leaves under its output names, for every program that
writes files (the seven passes and the test fixtures).

Usage: failures.py BIN_DIR TESTBIN_DIR WORK_DIR

Three tables, each run program by program:
- failed: a run that fails finds a stale regular file, a device, a FIFO or a symbolic link to a
  file under its output name. Only the stale regular file goes; the device stays a device, the
  FIFO a FIFO, the link and the file it names stay as they were; no temporary file is left.
- clash: two outputs of one run name one file (by the same name, a ./ spelling, a hard link or
  a symbolic link): refused before anything is read, with status 1 and a message, and the file
  is left as it was.
- interrupted: SIGINT, SIGTERM or SIGHUP reaches a run waiting for its input (a FIFO nobody
  writes): status 2, no temporary file, and no output of its name; an error file keeps the
  messages written so far.

Prints one line per failing case and the number of cases; exits 1 if any case failed.
"""
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

BIN = os.path.abspath(sys.argv[1])
TESTBIN = os.path.abspath(sys.argv[2])
WORK = os.path.abspath(sys.argv[3])
# A hang guard only: every case ends in well under a second on an idle machine.
GUARD = 900

SOURCES = {
    'broken.c': 'int f(void) { return 1 +; }\n',
    'bad.ki': 'not an intermediate file\n',
    'badlabel.s': '; M0\nf:\nFL:\n\tbeq\tL9\n\tbx\tlr\nFL:\n',
    'undefined.s': ' dc.b 1\n dc.b undefined_symbol\n',
    'ok.s': ' dc.b 1\n',
    'missing.cmd': '+seg .text -b 0\nnothere.o\n',
    'garbage.lk': 'no linked file\n',
    'garbage.o': 'no object file\n',
    'bad.lst': 'no_such_record 1\n',
    'ok.c': 'int x;\n',
}


def program(name):
    return os.path.join(BIN if os.path.exists(os.path.join(BIN, name)) else TESTBIN, name)


# Program, output, a command that fails ({OUT} is the output under test).
FAILING = [
    ('kyparse', 'output', ['kyparse', '-m', '0x3030', '-rr', '-o', '{OUT}', 'broken.c']),
    ('kygen', 'output', ['kygen', '-o', '{OUT}', 'bad.ki']),
    ('kyopt', 'output', ['kyopt', '-o', '{OUT}', 'badlabel.s']),
    ('kyasm', 'object', ['kyasm', '-o', '{OUT}', 'undefined.s']),
    ('kyasm', 'listing', ['kyasm', '-o', 'k.o', '+l', '{OUT}', 'undefined.s']),
    ('kylink', 'output', ['kylink', '-o', '{OUT}', 'missing.cmd']),
    ('kylink', 'map', ['kylink', '-o', 'k.lk', '-m', '{OUT}', 'missing.cmd']),
    ('kyelf', 'output', ['kyelf', '-o', '{OUT}', 'garbage.lk']),
    ('kyprd', 'output', ['kyprd', '-o', '{OUT}', 'garbage.lk']),
    ('kydump', 'output', ['kydump', '-r', 'bad.lst', '-o', '{OUT}']),
    ('kylib', 'output', ['kylib', '-o', '{OUT}', 'garbage.o']),
    ('kyencrypt', 'output', ['kyencrypt', 'nothere.c', '{OUT}']),
]

# Program, the two options that name outputs, and the rest of a command that would succeed.
CLASHING = [
    ('kyasm', ['+l', '{A}', '-o', '{B}', 'ok.s']),
    ('kyasm', ['+e', '{A}', '-o', '{B}', 'ok.s']),
    ('kygen', ['+e', '{A}', '-o', '{B}', 'ok.ki']),
    ('kyparse', ['+e', '{A}', '-o', '{B}', 'ok.c']),
    ('kylink', ['-m', '{A}', '-o', '{B}', 'ok.cmd']),
    ('kylink', ['-e', '{A}', '-o', '{B}', 'ok.cmd']),
]

# Program, a command reading the FIFO in.fifo ({OUT} is the output), and its error file if any.
# kyparse's -d text is refused before the source is opened: the error file holds that message
# when the interrupt arrives.
WAITING = [
    ('kyparse', ['kyparse', '-m', '0x3030', '-rr', '-o', '{OUT}', 'in.fifo'], None),
    ('kyparse', ['kyparse', '-m', '0x3030', '-rr', '-d', '1x', '+e', 'err.txt', '-o', '{OUT}', 'in.fifo'],
     'err.txt'),
    ('kygen', ['kygen', '-o', '{OUT}', 'in.fifo'], None),
    ('kyopt', ['kyopt', '-o', '{OUT}', 'in.fifo'], None),
    ('kyasm', ['kyasm', '-o', '{OUT}', 'in.fifo'], None),
    ('kylink', ['kylink', '-o', '{OUT}', 'in.fifo'], None),
    ('kyelf', ['kyelf', '-o', '{OUT}', 'in.fifo'], None),
    ('kyprd', ['kyprd', '-o', '{OUT}', 'in.fifo'], None),
    ('kydump', ['kydump', '-r', 'in.fifo', '-o', '{OUT}'], None),
    ('kylib', ['kylib', '-o', '{OUT}', 'in.fifo'], None),
    ('kyencrypt', ['kyencrypt', 'in.fifo', '{OUT}'], None),
]


def run(args, cwd):
    return subprocess.run([program(args[0])] + args[1:], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=GUARD)


def prepare(base):
    os.makedirs(base)
    for name, text in SOURCES.items():
        with open(os.path.join(base, name), 'w') as f:
            f.write(text)
    for args in (['kyasm', 'ok.s'], ['kyparse', '-m', '0x3030', '-rr', '-o', 'ok.ki', 'ok.c']):
        r = run(args, base)
        if r.returncode != 0:
            sys.exit('fixture: %s failed: %s' % (' '.join(args), r.stderr.decode()))
    with open(os.path.join(base, 'ok.cmd'), 'w') as f:
        f.write('+seg .text -b 0\nok.o\n')


def fresh(name):
    d = os.path.join(WORK, name)
    shutil.copytree(os.path.join(WORK, 'base'), d, symlinks=True)
    return d


def temporaries(d):
    return [n for n in os.listdir(d) if '.tmp' in n]


def kind(path):
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return 'missing'
    for test, what in ((stat.S_ISLNK, 'link'), (stat.S_ISREG, 'file'), (stat.S_ISFIFO, 'fifo'),
                       (stat.S_ISCHR, 'device')):
        if test(mode):
            return what
    return 'other'


def content(path):
    with open(path, 'rb') as f:
        return f.read()


def content_if_there(path):
    """What a file holds, or nothing when it was renamed or removed meanwhile."""
    try:
        return content(path)
    except OSError:
        return b''


def failed_cases():
    """A failed run and what stood under its output name."""
    situations = ['stale file', 'FIFO', 'symlink to a file']
    # A device of one's own (a copy of /dev/null), never the real one: making it needs root.
    if os.geteuid() == 0:
        situations.append('device')
    failures, count = [], 0
    for prog, what, command in FAILING:
        for situation in situations:
            count += 1
            d = fresh('failed%d' % count)
            out = os.path.join(d, 'out')
            if situation == 'stale file':
                with open(out, 'w') as f:
                    f.write('stale\n')
            elif situation == 'FIFO':
                os.mkfifo(out)
            elif situation == 'symlink to a file':
                with open(os.path.join(d, 'real'), 'w') as f:
                    f.write('real\n')
                os.symlink('real', out)
            else:
                os.mknod(out, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            r = run([a.replace('{OUT}', 'out') for a in command], d)
            problems = []
            if r.returncode != 1:
                problems.append('exit status %d, want 1' % r.returncode)
            if temporaries(d):
                problems.append('temporary files left: %s' % temporaries(d))
            want = {'stale file': 'missing', 'FIFO': 'fifo', 'symlink to a file': 'link',
                    'device': 'device'}[situation]
            if kind(out) != want:
                problems.append('%s is now %s, want %s' % ('out', kind(out), want))
            if situation == 'symlink to a file' and (kind(os.path.join(d, 'real')) != 'file'
                                                     or content(os.path.join(d, 'real')) != b'real\n'):
                problems.append('the file the link names changed')
            if problems:
                failures.append('failed %s %s -> %s: %s' % (prog, what, situation, '; '.join(problems)))
    return failures, count


def clash_cases():
    """Two outputs of one run naming one file."""
    spellings = [('same name', 'o.out', 'o.out', None), ('./ spelling', './o.out', 'o.out', None),
                 ('hard link', 'h.out', 'o.out', 'hard'), ('symbolic link', 's.out', 'o.out', 'sym')]
    failures, count = [], 0
    for prog, command in CLASHING:
        for label, a, b, link in spellings:
            count += 1
            d = fresh('clash%d' % count)
            with open(os.path.join(d, 'o.out'), 'w') as f:
                f.write('previous\n')
            if link == 'hard':
                os.link(os.path.join(d, 'o.out'), os.path.join(d, a))
            elif link == 'sym':
                os.symlink('o.out', os.path.join(d, a))
            r = run([prog] + [x.replace('{A}', a).replace('{B}', b) for x in command], d)
            problems = []
            if r.returncode != 1:
                problems.append('exit status %d, want 1' % r.returncode)
            if b'would overwrite another output' not in r.stderr:
                problems.append('no message: %r' % r.stderr[:200])
            if content(os.path.join(d, 'o.out')) != b'previous\n':
                problems.append('o.out changed')
            if temporaries(d):
                problems.append('temporary files left: %s' % temporaries(d))
            if problems:
                failures.append('clash %s %s -> %s: %s' % (prog, ' '.join(command[:4]), label, '; '.join(problems)))
    return failures, count


def interrupted_cases():
    """A signal while the run waits for its input: the outputs are reserved by then."""
    failures, count = [], 0
    for prog, command, error_file in WAITING:
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            count += 1
            d = fresh('signal%d' % count)
            os.mkfifo(os.path.join(d, 'in.fifo'))
            for name in ('out', error_file):
                if name:
                    with open(os.path.join(d, name), 'w') as f:
                        f.write('stale\n')
            # The signals start at their default action, as from a shell: lit's workers ignore
            # SIGINT, and a program inherits that.
            p = subprocess.Popen([program(command[0])] + [a.replace('{OUT}', 'out') for a in command[1:]],
                                 cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE,
                                 preexec_fn=lambda: [signal.signal(s, signal.SIG_DFL)
                                                     for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)])
            # The handshake: the temporary file of the output exists, so the run has reserved its
            # outputs and waits on the FIFO (nobody writes it), and where an error file is named,
            # the message refused before the source is opened stands in it (under it or its
            # temporary name). No sleep decides the verdict.
            def ready():
                if not [n for n in temporaries(d) if n.startswith('out')]:
                    return False
                return not error_file or any(
                    b'bad #define syntax' in content_if_there(os.path.join(d, n))
                    for n in os.listdir(d) if n.startswith(error_file) and kind(os.path.join(d, n)) == 'file')
            deadline = time.monotonic() + GUARD
            while not ready() and p.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            p.send_signal(sig)
            try:
                status = p.wait(timeout=GUARD)
            except subprocess.TimeoutExpired:
                p.kill()
                status = 'hung'
            stderr = p.stderr.read()
            p.stderr.close()
            problems = []
            if status != 2:
                problems.append('exit status %s, want 2: %r' % (status, stderr[:200]))
            if temporaries(d):
                problems.append('temporary files left: %s' % temporaries(d))
            if kind(os.path.join(d, 'out')) != 'missing':
                problems.append('an output is left under its name')
            if error_file:
                text = content(os.path.join(d, error_file)) if kind(os.path.join(d, error_file)) == 'file' else b''
                if b'bad #define syntax' not in text:
                    problems.append('the error file lost its messages: %r' % text[:200])
            if problems:
                failures.append('%s %s -> %s: %s' % (prog, ' '.join(command[1:]), signal.Signals(sig).name,
                                                       '; '.join(problems)))
    return failures, count


def main():
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    prepare(os.path.join(WORK, 'base'))
    for table in (failed_cases, clash_cases, interrupted_cases):
        failures, count = table()
        for line in failures:
            print('FAIL:', line)
        print('%s: %d cases, %d failed' % (table.__name__.replace('_cases', ''), count, len(failures)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
