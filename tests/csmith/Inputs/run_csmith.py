#!/usr/bin/env python3
"""Differential testing with csmith: each program is built by host gcc and by this chain for
the emulated Cortex-M0, and the two checksums of its globals must agree.

    run_csmith.py --bin BIN --root ROOT --work DIR [--new N] [--new-env VAR]
                  [--fresh N --fresh-key KEY] [--jobs N] [--arm-gcc] [--csmith OPTS] [SEED ...]

Seeds whose program does not end on the host within a few seconds are left out (csmith writes
many endless programs). Every other seed either agrees or is reported with the pass that failed.
Prints "N passed, N failed" and exits 1 on any failure. --new N adds N seeds drawn at random;
--new-env VAR adds as many as the environment variable VAR says (none when it is unset or
empty), so that a suite can try a few fresh seeds when asked to; --fresh N adds N seeds derived
from KEY (the suites pass the commit being tested: each change meets seeds of its own, and a
failure comes back on every run of that commit, never by chance on a later one); --jobs N runs that many seeds at the
same time.
--arm-gcc also builds each program with arm-none-eabi-gcc -O0 for qemu's micro:bit board, whose
checksum must agree with the host's too: a third build on a 32-bit target that shares nothing
with the chain (the harness header, not the chain, is at fault when only it differs).
--csmith OPTS adds csmith options (one text, split at blanks) to the usual ones, so that a seed
found by a campaign with other options makes the same program again.
--csmith-timeout S: csmith itself now and then takes very long to write one program; after S
seconds (default 600, a hang guard) that seed is skipped with a note and the run goes on.
--unsigned-bitfields declares every bit-field of the program unsigned before either build, and
casts each read of a bit-field member, and each assignment to one used as a value, to uint32_t:
the chain reads every bit-field back unsigned (docs/kyparse.md, -csb) and promotes it to
unsigned int, where C promotes a field narrower than int to int. A program with csmith's
--bitfields would otherwise differ wherever a signed field holds a negative value, or a field
meets a negative operand (`s.f <= -3`, `(s.f | x) > p`, `(s.f = v) > p`).
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys

CSMITH_OPTIONS = ['--no-argc', '--no-bitfields', '--no-packed-struct', '--no-float', '--no-longlong',
                  '--no-math64', '--max-funcs', '8', '--max-array-dim', '2',
                  '--max-array-len-per-dim', '6']
INPUTS = os.path.dirname(os.path.abspath(__file__))
# The parser's dialect refuses what csmith writes freely: pointer comparisons and assignments
# between differently qualified pointed-to types, and non-constant addresses in the initializer
# of a local array; and it takes lines of at most 16,384 characters, which csmith's initializers of
# large arrays sometimes pass. Programs refused only for these are left out, not counted as failures.
DIALECT = ('incompatible compare types', 'incompatible pointer types', 'invalid pointer initializer',
           'incompatible return type', 'incompatible operand types', 'incompatible argument type',
           'line too long')


# A pass that has not ended by then counts as hanging. A sanitizer build of kyopt takes about 16 s on
# a 10,000-line csmith unit even on an idle machine, and a machine running the suite in parallel
# multiplies that, so the limit leaves a wide margin.
PASS_TIMEOUT = 900
# The RAM of the emulated Cortex-M0 the chain's build runs in (the start-up code's BIG_RAM stack).
BIG_RAM = '0x200000'
# A bit-field member as csmith declares it: qualifiers, the signedness, an optional name, the width.
SIGNED_BITFIELD = re.compile(r'^(\s*(?:(?:const|volatile)\s+)*)signed(\s+(?:\w+\s*)?:\s*\d+\s*;)', re.M)
BITFIELD_NAME = re.compile(r'^\s*(?:(?:const|volatile)\s+)*(?:un)?signed\s+(\w+)\s*:\s*\d+\s*;', re.M)
ASSIGNED_MEMBER = re.compile(r'\((?:\(\*+\w+\)|\w+)(?:\[[^\[\]]*\]|\.\w+)*\.(\w+)\s*(?:=(?!=)|[-+*/%&|^]=|<<=|>>=)')
AGGREGATE_MEMBER = re.compile(r'^\s*(?:(?:const|volatile)\s+)*(?:struct|union)\s+\w+\s+(\w+)\s*;', re.M)
# A member access as csmith writes it (g_1.f2, l_3[1][0].f4, (*l_5).f0, p_7.f1.f3) and what may
# follow it; an access that is written, incremented or whose address is taken keeps its form.
MEMBER_ACCESS = re.compile(r'(?<![\w.)\]])((?:\(\*+\w+\)|\w+)(?:\[[^\[\]]*\]|\.\w+)*\.(\w+))(?!\s*(?:=(?!=)|[-+*/%&|^]=|<<=|>>=|\+\+|--|\.|\[))')


def bitfields_unsigned(text):
    """text with every bit-field declared unsigned and read as uint32_t (see --unsigned-bitfields).
    A member name that is a bit-field in one structure is cast wherever it is read (the cast
    changes nothing the two builds could disagree on, since both compile the same text), unless
    another structure has a structure or union of that name, which no cast may take."""
    text = SIGNED_BITFIELD.sub(r'\1unsigned\2', text)
    fields = set(BITFIELD_NAME.findall(text)) - set(AGGREGATE_MEMBER.findall(text))

    def cast(m):
        before = m.string[max(0, m.start() - 2):m.start()]
        if m.group(2) not in fields or before.endswith(('&', '++', '--')):
            return m.group(1)
        return '((uint32_t)%s)' % m.group(1)
    head, sep, body = text.partition('/* --- FORWARD DECLARATIONS --- */')
    if not sep:
        return text
    body = MEMBER_ACCESS.sub(cast, body)
    # The value of an assignment to a bit-field, (s.f = v) or (s.f += v), promotes as the field
    # does: it is cast too, parentheses and all (not a for loop's first clause).
    opens, closes = [], set()
    for m in ASSIGNED_MEMBER.finditer(body):
        if m.group(1) not in fields or body[max(0, m.start() - 4):m.start()].rstrip().endswith('for'):
            continue
        depth, i = 0, m.start()
        while i < len(body):
            depth += {'(': 1, ')': -1}.get(body[i], 0)
            if depth == 0:
                break
            i += 1
        if i < len(body):
            opens.append(m.start())
            closes.add(i)
    pieces, last = [], 0
    for i in sorted(set(opens) | closes):
        pieces.append(body[last:i])
        if i in closes:
            pieces.append('))')
            last = i + 1
        else:
            pieces.append('((uint32_t)')
            last = i
    pieces.append(body[last:])
    return head + sep + ''.join(pieces)


# Hang guard for csmith writing one program: it usually takes well under a second, but a few
# seeds make it search for minutes.
CSMITH_TIMEOUT = 600
# Processor time a seed's host build may take before the seed counts as one that never ends.
HOST_CPU_SECONDS = 5


def sh(argv, cwd, timeout=900):
    """Runs argv; on timeout its whole process group is killed (a child left holding the output
    pipes would keep the wait going) and TimeoutExpired raised."""
    p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         start_new_session=True)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        raise
    return subprocess.CompletedProcess(argv, p.returncode, out, err)


def checksum(text):
    m = re.search(r'checksum = ([0-9A-F]+)', text)
    return m.group(1) if m else None


def prepare(work):
    """The harness include directory: our csmith.h and the integer part of csmith's safe math."""
    include = os.path.join(work, 'include')
    os.makedirs(include, exist_ok=True)
    shutil.copy(os.path.join(INPUTS, 'csmith.h'), include)
    with open('/usr/include/csmith/safe_math.h') as f:
        text = f.read()
    cut = text.index('#ifdef __STDC__')
    with open(os.path.join(include, 'safe_math_int.h'), 'w') as f:
        f.write(text[:cut] + '\n#endif\n')
    return include


def build_runtime(bin_dir, root, work):
    kyasm = os.path.join(bin_dir, 'kyasm')
    # The stack starts at the top of 2 MiB of RAM: some csmith programs have more globals than the
    # 16 KiB of the small board, which is a limit of the board, not a fault of the chain.
    for argv in ([kyasm, '-d', 'BIG_RAM=1', '-i', os.path.join(root, 'tools/startup'), '-o', 'startup.o',
                  os.path.join(root, 'tools/startup/startup.s')],
                 [kyasm, '-o', 'runtime.o', os.path.join(root, 'tools/runtime/runtime.s')],
                 [kyasm, '-o', 'softfloat.o', os.path.join(root, 'tools/runtime/softfloat.s')],
                 [kyasm, '-o', 'put_text.o', os.path.join(INPUTS, 'put_text.s')]):
        r = sh(argv, work)
        if r.returncode != 0:
            raise SystemExit('runtime build failed: ' + r.stderr)


def arm_gcc_checksum(d, src, include):
    """The checksum of the arm-none-eabi-gcc -O0 build run in qemu, or a reason it has none; neither
    when the program's globals do not fit the board's 16 KiB of RAM (nothing to compare then)."""
    try:
        r = sh(['arm-none-eabi-gcc', '-w', '-mcpu=cortex-m0', '-mthumb', '-O0', '-ffreestanding', '-nostdlib',
                '-I', include, '-T', os.path.join(INPUTS, 'gcc_m0.ld'), src, os.path.join(INPUTS, 'gcc_start.c'),
                '-lgcc', '-o', 'g.elf'], d, timeout=PASS_TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, 'arm-none-eabi-gcc hangs'
    if r.returncode != 0:
        if "region `RAM' overflowed" in r.stderr:
            return None, None
        return None, 'arm-none-eabi-gcc failed: ' + r.stderr.strip()[:200]
    try:
        r = sh(['qemu-system-arm', '-M', 'microbit', '-display', 'none', '-monitor', 'none', '-serial', 'none',
                '-semihosting-config', 'enable=on,target=native', '-kernel', 'g.elf'], d, timeout=900)
    except subprocess.TimeoutExpired:
        return None, 'the arm-none-eabi-gcc build hangs in qemu'
    # qemu writes semihosting text to its standard error unless given a character device.
    got = checksum(r.stdout + r.stderr)
    return got, None if got else 'no checksum from the arm-none-eabi-gcc build (%s)' % r.stderr.strip()[:200]


def run_seed(seed, bin_dir, include, work, arm_gcc=False, extra=(), unsigned_bitfields=False,
             csmith_timeout=CSMITH_TIMEOUT):
    d = os.path.join(work, 's%d' % seed)
    os.makedirs(d, exist_ok=True)
    src = 's%d.c' % seed
    try:
        r = sh(['csmith', '--seed', str(seed)] + CSMITH_OPTIONS + list(extra) + ['-o', src], d,
               timeout=csmith_timeout)
    except subprocess.TimeoutExpired:
        return 'skip', 'csmith did not finish within %d s' % csmith_timeout
    if r.returncode != 0:
        return 'skip', 'csmith failed'
    if unsigned_bitfields:
        path = os.path.join(d, src)
        with open(path) as f:
            text = f.read()
        with open(path, 'w') as f:
            f.write(bitfields_unsigned(text))
    try:
        r = sh(['gcc', '-w', '-O1', '-I', include, src, os.path.join(INPUTS, 'host_put_text.c'), '-o', 'host'], d,
               timeout=PASS_TIMEOUT)
    except subprocess.TimeoutExpired:
        return 'skip', 'host gcc did not finish'
    if r.returncode != 0:
        return 'skip', 'host gcc failed'
    # A program that does not end within a few seconds of processor time is left out. The
    # limit counts processor time, not the clock, so a busy machine skips no other seeds; the
    # clock limit is only a guard against a hang.
    try:
        r = sh(['sh', '-c', 'ulimit -t %d; exec ./host' % HOST_CPU_SECONDS], d, timeout=900)
    except subprocess.TimeoutExpired:
        return 'skip', 'does not end on the host'
    if r.returncode < 0 or r.returncode > 128:
        return 'skip', 'does not end on the host'
    want = checksum(r.stdout)
    if want is None:
        return 'skip', 'no checksum on the host'
    verdict, detail = run_chain(d, src, bin_dir, include, want)
    if arm_gcc and verdict == 'pass':
        # Checked after the chain, so that a fault of this build (its -O0 frames are large for
        # 16 KiB of RAM) does not hide the chain's own verdict.
        got, why = arm_gcc_checksum(d, src, include)
        if got is None and why is None:
            return verdict, detail + ' (too large for the board: no arm-none-eabi-gcc build)'
        if got != want:
            return 'fail', why or 'arm-none-eabi-gcc -O0 on qemu: checksum %s, host %s' % (got, want)
    return verdict, detail


def run_chain(d, src, bin_dir, include, want):
    """Builds the program in d through the chain and runs it on kyrun; want is the host's checksum."""
    steps = [
        [os.path.join(bin_dir, 'kyparse'), '-m', '0x3030', '-rr', '-c99', '-i', include, '-o', 'p.ki', src],
        [os.path.join(bin_dir, 'kygen'), '-o', 'p.k', 'p.ki'],
        [os.path.join(bin_dir, 'kyopt'), '-o', 'p.s', 'p.k'],
        [os.path.join(bin_dir, 'kyasm'), '-o', 'p.o', 'p.s'],
    ]
    for argv in steps:
        try:
            r = sh(argv, d, timeout=PASS_TIMEOUT)
        except subprocess.TimeoutExpired:
            return 'fail', '%s hangs' % os.path.basename(argv[0])
        if r.returncode != 0:
            messages = (r.stderr or r.stdout).strip().splitlines()
            if argv is steps[0] and messages and all(any(d in m for d in DIALECT) for m in messages):
                return 'skip', 'outside the parser\'s dialect (%s)' % messages[0]
            return 'fail', '%s: %s' % (os.path.basename(argv[0]), messages[:3])
    with open(os.path.join(d, 'p.cmd'), 'w') as f:
        f.write('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n+seg .data -b 0x20000000 -r 2 -n data\n'
                '+seg .bss -a data -r 2 -n bss\n../startup.o\np.o\n../put_text.o\n../runtime.o\n'
                '../softfloat.o\n+def __sbss=start(bss)\n+def __ebss=end(bss)\n')
    try:
        r = sh([os.path.join(bin_dir, 'kylink'), '-o', 'p.lk', 'p.cmd'], d, timeout=PASS_TIMEOUT)
    except subprocess.TimeoutExpired:
        return 'fail', 'kylink hangs'
    if r.returncode != 0:
        return 'fail', 'kylink: ' + r.stderr.strip()
    try:
        r = sh([os.path.join(os.path.dirname(bin_dir), 'testbin', 'kyrun'), '-l', '400000000', '-r', BIG_RAM, 'p.lk'], d, timeout=900)
    except subprocess.TimeoutExpired:
        return 'fail', 'kyrun hangs'
    got = checksum(r.stdout)
    if got != want:
        return 'fail', 'checksum %s, host %s (kyrun status %d %s)' % (got, want, r.returncode, r.stderr.strip())
    return 'pass', want


def fresh_count(var):
    """The number of fresh seeds the environment variable var asks for (0 when unset or empty)."""
    text = os.environ.get(var, '').strip() if var else ''
    if not text:
        return 0
    if not text.isdigit():
        raise SystemExit('%s must be a number of seeds, not "%s"' % (var, text))
    return int(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True)
    ap.add_argument('--root', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--new', type=int, default=0)
    ap.add_argument('--new-env', metavar='VAR', help='add as many new seeds as VAR says')
    ap.add_argument('--fresh', type=int, default=0, help='add this many seeds derived from --fresh-key')
    ap.add_argument('--fresh-key', default='', help='the text the --fresh seeds are derived from')
    ap.add_argument('--jobs', type=int, default=1, help='seeds run at the same time')
    ap.add_argument('--arm-gcc', action='store_true')
    ap.add_argument('--csmith', default='', metavar='OPTS', help='more csmith options, split at blanks')
    ap.add_argument('--unsigned-bitfields', action='store_true', help='declare every bit-field unsigned')
    ap.add_argument('--csmith-timeout', type=int, default=CSMITH_TIMEOUT, metavar='S',
                    help='skip a seed whose program csmith has not written after S seconds')
    ap.add_argument('seeds', nargs='*', type=int)
    args = ap.parse_args()
    bin_dir, root, work = (os.path.abspath(p) for p in (args.bin, args.root, args.work))
    os.makedirs(work, exist_ok=True)
    include = prepare(work)
    build_runtime(bin_dir, root, work)
    fresh = args.new + fresh_count(args.new_env)
    keyed = random.Random(args.fresh_key)
    seeds = list(args.seeds) + [keyed.randrange(1, 2**31) for _ in range(args.fresh)]
    seeds += [random.randrange(1, 2**31) for _ in range(fresh)]
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        # Verdicts come in seed order, each as soon as it and those before it are known.
        verdicts = pool.map(lambda seed: run_seed(seed, bin_dir, include, work, args.arm_gcc, args.csmith.split(),
                                                      args.unsigned_bitfields, args.csmith_timeout), seeds)
        for seed, (verdict, detail) in zip(seeds, verdicts):
            print('%s seed %d: %s' % (verdict, seed, detail), flush=True)
            passed += verdict == 'pass'
            failed += verdict == 'fail'
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
