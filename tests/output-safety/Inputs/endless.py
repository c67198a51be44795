"""Runs each program on input that never ends or nests without end, under a time limit, and
prints one line per case: its name, the exit status and the first line of the diagnostics.

Usage: endless.py BIN_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys
import time

BIN = os.path.abspath(sys.argv[1])
WORK = sys.argv[2]

FILES = {
    'inc.s': ' include "/dev/zero"\n',
    'inc.c': '#include "/dev/zero"\n',
    'zero.cmd': '+seg .text -b 0\n/dev/zero\n',
    'segs.cmd': ''.join('+seg .text -b %d -n s%d\n' % (i * 16, i) for i in range(8000)),
    'repeat.s': ' repeat 1\n' * 2000 + ' dc.b 1\n' + ' endr\n' * 2000,
}

# Name, command. Every case must end with status 1 and a message within the time limit.
CASES = [
    ('kyasm source', ['kyasm', '-o', 'z.o', '/dev/zero']),
    ('kyasm include', ['kyasm', '-o', 'z.o', 'inc.s']),
    ('kyparse source', ['kyparse', '-o', 'z.i', '/dev/zero']),
    ('kyparse include', ['kyparse', '-o', 'z.i', 'inc.c']),
    ('kylink command file', ['kylink', '-o', 'z.lk', '/dev/zero']),
    ('kylink object', ['kylink', '-o', 'z.lk', 'zero.cmd']),
    ('kyelf input', ['kyelf', '-o', 'z.elf', '/dev/zero']),
    ('kyprd input', ['kyprd', '/dev/zero']),
    ('kylink 8000 segments', ['kylink', '-o', 'z.lk', 'segs.cmd']),
    ('kyasm 2000 nested repeats', ['kyasm', '-o', 'z.o', 'repeat.s']),
]

LIMIT = 120  # seconds; far above what a sound run needs (also under the sanitizers), yet bounded


def main():
    if os.path.exists(WORK):
        shutil.rmtree(WORK)
    os.makedirs(WORK)
    for name, text in FILES.items():
        with open(os.path.join(WORK, name), 'w') as f:
            f.write(text)
    for name, command in CASES:
        start = time.monotonic()
        try:
            r = subprocess.run([os.path.join(BIN, command[0])] + command[1:], cwd=WORK,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=LIMIT)
            status = str(r.returncode)
            text = (r.stderr or r.stdout).decode(errors='replace').splitlines()
            first = text[0] if text else '(no message)'
        except subprocess.TimeoutExpired:
            status, first = 'timeout', ''
        left = [n for n in os.listdir(WORK) if n.startswith('z.')]
        print('%s: status %s%s: %s' % (name, status, ' left %s' % left if left else '', first))
    return 0


if __name__ == '__main__':
    sys.exit(main())
