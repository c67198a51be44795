#!/usr/bin/env python3
"""Compiler-like Thumb code checked byte for byte against llvm-mc.

The files look like what a code generator writes: one .text section, functions of about 200
lines between push and pop, a label every dozen lines, forward and backward conditional
branches whose targets lie around the short form's reach, unconditional branches, calls,
`ldr rX,=constant` literals whose pools follow b, bx lr and pop {..,pc}, and `ldr rX,label` /
`adr rX,label` to word-aligned data after the function.

llvm-mc has no long conditional branch on ARMv6-M: it refuses a conditional branch out of
reach. The reference is built the way a linker-free relaxation would: every conditional branch
llvm-mc refuses is rewritten as the inverse branch over one halfword followed by `b`, and
llvm-mc runs again until it refuses none. That is kyasm's long form, so kyasm without -b must
give exactly those bytes. With -b (branches not optimized) every conditional branch takes the
long form: kyasm must give llvm-mc's bytes for the file with all of them rewritten (or refuse
the lines llvm-mc refuses in that layout).

  compiled_code.py gen SEED OUT.s [--lines N] [--near N] [--bad KIND] [--sections] [--align]
  compiled_code.py check WORKDIR SEED... [--lines N] [--near N] [--bad KIND] [--align] [--exact]
  compiled_code.py chain N OUT.s             N conditional branches, each pushed out of reach by
                                             the next (one settling round per link)
  compiled_code.py check WORKDIR --new N ...   N fresh seeds (printed, to rerun a failure)
  compiled_code.py file WORKDIR SOURCE...     the same comparison for written sources

Where alignment padding takes back what a grown branch added, more than one layout lets every
branch reach; the reference is the one that rounds of growing reach from every branch short.
kyasm may settle on another one unless --exact is given (then only llvm-mc's bytes pass).

A KIND of bad site (backward-adr, backward-ldr, misaligned-ldr, far-b) puts one line into the
file that llvm-mc refuses; kyasm must refuse that line and no other.
"""
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kyobject  # noqa: E402

CONDS = ['eq', 'ne', 'cs', 'cc', 'mi', 'pl', 'vs', 'vc', 'hi', 'ls', 'ge', 'lt', 'gt', 'le',
         'hs', 'lo']
INVERSE = {'eq': 'ne', 'cs': 'cc', 'mi': 'pl', 'vs': 'vc', 'hi': 'ls', 'ge': 'lt', 'gt': 'le',
           'hs': 'lo'}
INVERSE.update({v: k for k, v in list(INVERSE.items())})
BAD_KINDS = ['backward-adr', 'backward-ldr', 'misaligned-ldr', 'far-b']


class Gen:
    def __init__(self, seed, near, align=False):
        self.r = random.Random(seed)
        self.near = near        # labels a conditional branch may reach ahead or back
        self.align = align      # `align 4` / `align 8` among the instructions
        self.literal = 0
        self.out = []

    def alu(self):
        r = self.r
        a, b = r.randrange(8), r.randrange(8)
        return r.choice([
            '\tmovs\tr%d,#%d' % (a, r.randrange(256)),
            '\tadds\tr%d,r%d,#%d' % (a, b, r.randrange(8)),
            '\tsubs\tr%d,#%d' % (a, r.randrange(256)),
            '\tcmp\tr%d,#%d' % (a, r.randrange(256)),
            '\tlsls\tr%d,r%d,#%d' % (a, b, r.randrange(32)),
            '\tands\tr%d,r%d' % (a, b),
            '\tmov\tr%d,r%d' % (8 + a, b),
            '\tstr\tr%d,[sp,#%d]' % (a, 4 * r.randrange(64)),
            '\tldr\tr%d,[r%d,#%d]' % (a, b, 4 * r.randrange(32)),
            '\tldrb\tr%d,[r%d,r%d]' % (a, b, r.randrange(8)),
            '\tadd\tsp,#%d' % (4 * r.randrange(128)),
            '\tmuls\tr%d,r%d' % (a, b),
        ])

    def function(self, f, lines, nfuncs, bad_at):
        r = self.r
        labels = max(2, lines // 12)
        out = self.out
        out.append('F%d:\tpush\t{r4-r7,lr}' % f)
        for k in range(labels):
            out.append('F%d_%d:' % (f, k))
            for _ in range(r.randrange(8, 16)):
                x = r.random()
                if x < 0.10:
                    ahead = r.randrange(1, self.near + 1)
                    out.append('\tb%s\tF%d_%d' % (r.choice(CONDS), f, min(k + ahead, labels)))
                elif x < 0.14:
                    back = r.randrange(0, self.near + 1)
                    out.append('\tb%s\tF%d_%d' % (r.choice(CONDS), f, max(k - back, 0)))
                elif x < 0.20:
                    self.literal += 1
                    out.append('\tldr\tr%d,=%d' % (r.randrange(8), 0x10000 + 7919 * self.literal))
                elif x < 0.23:
                    out.append('\tldr\tr%d,D%d_%d' % (r.randrange(8), f, r.randrange(4)))
                elif x < 0.26:
                    out.append('\tadr\tr%d,D%d_%d' % (r.randrange(8), f, r.randrange(4)))
                elif x < 0.28:
                    out.append('\tbl\tF%d' % r.randrange(nfuncs))
                elif x < 0.29:
                    out.append('\tb\tF%d_%d' % (f, r.randrange(labels + 1)))
                elif x < 0.30:
                    out.append('\tbx\tlr')
                elif self.align and x > 0.985:
                    # The padding takes back some of what a branch before it grows, so the
                    # distances across it do not only grow with the branch sizes.
                    out.append('\talign\t%d' % r.choice([4, 8]))
                else:
                    out.append(self.alu())
            if bad_at == (f, k):
                out.append(self.bad_site(f, k))
        out.append('F%d_%d:\tpop\t{r4-r7,pc}' % (f, labels))
        out.append('\talign\t4')
        for d in range(4):
            out.append('D%d_%d:\tdc.l\t%d' % (f, d, 0x5000 + 4 * f + d))
        out.append('M%d:\tdc.w\t1' % f)
        out.append('M%d_odd:\tdc.w\t2' % f)
        out.append('\tdc.w\t3,4')

    def bad_site(self, f, k):
        if self.bad == 'backward-adr':
            return '\tadr\tr0,D%d_1' % (f - 1)
        if self.bad == 'backward-ldr':
            return '\tldr\tr1,D%d_2' % (f - 1)
        if self.bad == 'misaligned-ldr':
            return '\tldr\tr2,M%d_odd' % f
        return '\tb\tF%d' % (f + 4)   # several functions ahead: beyond 2 KB

    def source(self, lines, bad=None, sections=False):
        self.bad = bad
        nfuncs = max(1, lines // 205)
        bad_at = None
        if bad:
            f = self.r.randrange(1, max(2, nfuncs - 5))
            bad_at = (f, self.r.randrange(2, 10))
        self.out = ['; compiler-like code from compiled_code.py']
        for f in range(nfuncs):
            if sections:
                self.out.append('.text:\tsection\t.text,new')
            self.function(f, 200, nfuncs, bad_at)
        return '\n'.join(self.out) + '\n'


def generate(seed, lines=2000, near=12, bad=None, sections=False, align=False):
    return Gen(seed, near, align).source(lines, bad, sections)


def chain(links):
    """Conditional branches that each reach their target only while the next one is short: the
    last one is out of reach, and its long form pushes every other one out, one link at a time."""
    out = ['; a chain of %d conditional branches, each pushed out of reach by the next' % links]
    for i in range(1, links + 1):
        out += ['B%d:' % i, '\tbeq\t%s' % ('T%d' % i if i < links else 'far')]
        if i > 1:
            out.append('T%d:' % (i - 1))
        out.append('\tds.b\t254')
    out += ['\tds.b\t100', 'far:\tbx\tlr']
    return '\n'.join(out) + '\n'


# ---- the llvm-mc reference -------------------------------------------------------------------

COND_LINE = re.compile(r'[^\t;]*\tb(%s)\t' % '|'.join(CONDS))
POOL_ENDS = re.compile(r'\t(b\t|bx\tlr|pop\t\{[^}]*pc\})')


def to_llvm(text, long_lines):
    """The same code in llvm-mc's syntax, and for each of its lines the kyasm line it came from;
    lines (1-based) in long_lines get the long form."""
    out = ['\t.syntax unified', '\t.text', '\t.p2align 1']
    origin = [0, 0, 0]
    pending = False
    for n, line in enumerate(text.split('\n'), 1):
        if not line or line.startswith(';'):
            continue
        label, _, rest = line.partition('\t')
        head = label + ':' if label and not label.endswith(':') else label
        fields = rest.split('\t')
        op, args = fields[0], fields[1] if len(fields) > 1 else ''
        if op == 'align':
            body = ['.p2alignw\t%d,0' % {'4': 2, '8': 3}[args]]
        elif op == 'dc.l':
            body = ['.word\t' + args]
        elif op == 'dc.w':
            body = ['.short\t' + args]
        elif op == 'ds.b':
            body = ['.space\t' + args]
        elif n in long_lines:
            body = ['b%s\t.Lskip%d' % (INVERSE[op[1:]], n), '\tb\t' + args]
        else:
            body = [rest]
        body[0] = head + ('\t' + body[0] if body[0] else '')
        if n in long_lines:
            body.append('.Lskip%d:' % n)
        if op == 'ldr' and args.split(',')[1].startswith('='):
            pending = True
        # kyasm places the pending literals after b, bx lr and pop {..,pc}, aligned with zeros
        # (llvm-mc fills a plain .p2align in code with nops, .p2alignw with the value).
        if pending and POOL_ENDS.match('\t' + rest):
            body += ['\t.p2alignw\t2,0', '\t.ltorg']
            pending = False
        out += body
        origin += [n] * len(body)
    return '\n'.join(out) + '\n', origin


def llvm_errors(stderr):
    return sorted({int(m.group(1)) for m in re.finditer(r'^[^:\n]+:(\d+):\d+: error', stderr, re.M)})


def llvm_run(text, long_lines, work):
    """Assembles the llvm-mc form: (.text bytes or None, refused kyasm lines)."""
    src = os.path.join(work, 'ref.s')
    ll, origin = to_llvm(text, long_lines)
    with open(src, 'w') as fh:
        fh.write(ll)
    obj = os.path.join(work, 'ref.o')
    p = subprocess.run(['llvm-mc-14', '-triple=thumbv6m-none-eabi', '-filetype=obj', '-o', obj,
                        src], capture_output=True, text=True)
    errs = sorted({origin[e - 1] if e <= len(origin) else -e for e in llvm_errors(p.stderr)})
    if p.returncode != 0:
        return None, errs
    raw = os.path.join(work, 'ref.bin')
    subprocess.run(['llvm-objcopy-14', '-O', 'binary', '--only-section=.text', obj, raw], check=True)
    with open(raw, 'rb') as fh:
        return fh.read(), errs


def llvm_reference(text, work):
    """(bytes or None, first-round refused kyasm lines, remaining refused kyasm lines, the
    number of long forms)."""
    long_lines = set()
    first = None
    lines = text.split('\n')
    # One round per link of a chain of branches that push each other out of reach.
    for _ in range(100):
        data, errs = llvm_run(text, long_lines, work)
        if first is None:
            first = errs
        grow = {e for e in errs if e > 0 and re.match(r'\tb(%s)\t' % '|'.join(CONDS), lines[e - 1])}
        if grow - long_lines:
            long_lines |= grow
            continue
        return data, first, errs, len(long_lines)
    raise SystemExit('reference did not settle')


def kyasm_long_lines(src, work):
    """The lines whose conditional branch kyasm gave the long form (two halfwords listed)."""
    listing = os.path.join(work, 'ky.ls')
    subprocess.run(['kyasm', '-si', '-l', '+l', listing, '-o', os.path.join(work, 'ky.o'), src],
                   capture_output=True, check=True)
    out = set()
    for line in open(listing):
        m = re.match(r'\s*(\d+)  [0-9a-f]{4,} [0-9a-f]{8}\s+(\S+:)?\tb(%s)\t' % '|'.join(CONDS), line)
        if m:
            out.add(int(m.group(1)))
    return out


def other_layout_holds(text, work, src, data):
    """When kyasm settled on another layout than the reference (branch forms only grow, and
    pool alignment can take back what a grown branch added, so the order of growing decides
    between layouts), that layout must still be right: llvm-mc given kyasm's long forms accepts
    the file with kyasm's bytes, and each long form is needed: alone made short, llvm-mc
    refuses it."""
    long_lines = kyasm_long_lines(src, work)
    ref, errs = llvm_run(text, long_lines, work)
    if ref != data:
        return 'kyasm\'s long forms given to llvm-mc: %s' % ('refused %s' % errs if ref is None else 'other bytes')
    # A backward branch can be out of reach while a pool between is padded, and back in reach
    # once something before its target grows and takes the padding away; it stays long. So a
    # few long forms may be more than needed, never many.
    spare = []
    for n in sorted(long_lines)[:40]:
        _, errs = llvm_run(text, long_lines - {n}, work)
        if n not in errs:
            spare.append(n)
    if len(spare) > 2:
        return 'lines %s need not be long' % spare
    return None


def kyasm_run(src, work, extra):
    obj = os.path.join(work, 'ky.o')
    if os.path.exists(obj):
        os.remove(obj)
    p = subprocess.run(['kyasm', '-si'] + extra + ['-o', obj, src], capture_output=True, text=True)
    errs = sorted({int(m.group(1)) for m in re.finditer(r'^#error kyasm [^\t]*:(\d+)\t', p.stderr, re.M)})
    data = kyobject.sections(obj)['.text'][1] if p.returncode == 0 else None
    return data, errs, p.stderr


def first_difference(a, b):
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            return i
    return min(len(a), len(b))


def check(work, seed, lines, near, bad, align=False, exact=False):
    return check_text(work, generate(seed, lines, near, bad, align=align),
                      'seed %d%s%s' % (seed, ' bad %s' % bad if bad else '', ' align' if align else ''), exact)


def check_text(work, text, title, exact=False):
    src = os.path.join(work, 'gen.s')
    with open(src, 'w') as fh:
        fh.write(text)
    ref, first, rest, longs = llvm_reference(text, work)
    problems = []
    data, errs, stderr = kyasm_run(src, work, [])
    if ref is not None:
        if data is None:
            problems.append('kyasm refused what llvm-mc accepts:\n' + stderr[:600])
        elif data != ref and exact:
            problems.append('bytes differ at .text+%#x (kyasm %d bytes, llvm-mc %d)' %
                            (first_difference(data, ref), len(data), len(ref)))
        elif data != ref:
            why = other_layout_holds(text, work, src, data)
            if why:
                at = first_difference(data, ref)
                problems.append('bytes differ at .text+%#x (kyasm %d bytes, llvm-mc %d); %s' % (at, len(data), len(ref), why))
    elif errs != rest:
        problems.append('kyasm refused lines %s, llvm-mc %s' % (errs, rest))
    # -b: every conditional branch long, whatever its distance: the same bytes as llvm-mc given
    # the long form of each, or the same refused lines where that layout cannot hold (a label
    # after the branches that a fixed offset made word-aligned for the short forms only).
    every = {n for n, line in enumerate(text.split('\n'), 1) if COND_LINE.match(line)}
    ref_b, rest_b = llvm_run(text, every, work)
    data_b, errs_b, stderr_b = kyasm_run(src, work, ['-b'])
    if ref_b is not None and data_b != ref_b:
        problems.append('-b: bytes differ from llvm-mc with every conditional branch long%s\n%s' %
                        ('' if data_b is None else ' at .text+%#x' % first_difference(data_b, ref_b), stderr_b[:600]))
    elif ref_b is None and errs_b != rest_b:
        problems.append('-b: kyasm refused lines %s, llvm-mc %s' % (errs_b[:20], rest_b[:20]))
    status = 'ok' if not problems else 'FAILED'
    print('%s: %d lines, %d long branches, %s' % (title, text.count('\n'), longs, status))
    for p in problems:
        print('  ' + p)
    return not problems


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    opts = {'--lines': 2000, '--near': 12, '--bad': None, '--new': 0}
    args = []
    i = 2
    flags = set()
    while i < len(argv):
        if argv[i] in opts:
            opts[argv[i]] = argv[i + 1] if argv[i] == '--bad' else int(argv[i + 1])
            i += 2
        elif argv[i] in ('--sections', '--align', '--exact'):
            flags.add(argv[i][2:])
            i += 1
        else:
            args.append(argv[i])
            i += 1
    if argv[1] == 'chain':
        with open(args[1], 'w') as fh:
            fh.write(chain(int(args[0])))
        return 0
    if argv[1] == 'gen':
        text = generate(int(args[0]), opts['--lines'], opts['--near'], opts['--bad'], 'sections' in flags,
                        'align' in flags)
        with open(args[1], 'w') as fh:
            fh.write(text)
        return 0
    work = args[0]
    os.makedirs(work, exist_ok=True)
    if argv[1] == 'file':
        ok = all([check_text(work, open(f).read(), os.path.basename(f), 'exact' in flags) for f in args[1:]])
        return 0 if ok else 1
    seeds = [int(s) for s in args[1:]]
    seeds += [random.SystemRandom().randrange(1, 1 << 30) for _ in range(opts['--new'])]
    ok = all([check(work, s, opts['--lines'], opts['--near'], opts['--bad'], 'align' in flags, 'exact' in flags)
              for s in seeds])
    print('all seeds agree' if ok else 'some seeds disagree')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
