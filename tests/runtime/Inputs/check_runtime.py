#!/usr/bin/env python3
"""Checks the runtime stand-in's routines on the emulated Cortex-M0 against the host's IEEE
arithmetic and integer semantics, and checks that every routine keeps the registers its row
does not name.

    check_runtime.py BIN_DIR ROOT WORK_DIR

For each case the generated program loads the operands, fills every other register with a
marker, calls the routine, stores r0-r7, r12 and the flags (APSR) to RAM, and at the end writes
the stored words through semihosting. Prints one line per mismatch and "N passed, N failed".
"""
import math
import os
import struct
import subprocess
import sys

MASK = 0xFFFFFFFF
MARK = 0xA5000000


def f2u(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def u2f(u):
    return struct.unpack('<f', struct.pack('<I', u))[0]


def d2u(x):
    u = struct.unpack('<Q', struct.pack('<d', x))[0]
    return u >> 32, u & MASK  # high word first, as the routines take doubles


def u2d(hi, lo):
    return struct.unpack('<d', struct.pack('<Q', (hi << 32) | lo))[0]


def to_f32(x):
    try:
        return f2u(x)
    except OverflowError:
        return f2u(math.copysign(math.inf, x))


def signed(u):
    return u - (1 << 32) if u & 0x80000000 else u


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


# Operand tables: rounding boundaries, subnormals, signed zeros, infinities, NaN, large values.
FLOATS = [0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, 3.0, 1e-40, -1e-45, 1e38, 3.4e38, -3.4e38,
          math.inf, -math.inf, math.nan, 16777216.0, 16777217.0, 0.1, 2147483648.0,
          4294967295.0, 4294967296.0, -2147483648.0, -2147483904.0, 123456.789, 1.0000001]
DOUBLES = [0.0, -0.0, 1.0, -1.0, 0.5, 2.5, 1e-310, -5e-324, 1e308, -1.7e308, math.inf, -math.inf,
           math.nan, 9007199254740993.0, 0.1, 2147483648.0, 4294967295.5, 4294967296.0,
           -2147483648.9, -2147483649.0, 3.141592653589793, 1e-5]
INTS = [0, 1, -1, 7, -7, 100, -100, 0x7FFFFFFF, -0x80000000, 0x80000000, 0xFFFFFFFF, 12345678, 3]


def division_pairs():
    """Division operands beyond INTS x INTS: the division searches the quotient's highest bit
    and enters an unrolled chain there, so every quotient length from 0 to 32 bits (at both
    ends of each length, with both signs), powers of two, and divisors with the top bit set."""
    import random
    r = random.Random(7)
    out = []
    for length in range(33):
        for q in ({0} if length == 0 else {1 << (length - 1), (1 << length) - 1}):
            for dbits in (1, 3, 16, 32 - max(length - 1, 0)):
                d = r.getrandbits(dbits) | (1 << (dbits - 1))
                for n in (q * d, q * d + d - 1):
                    if n <= MASK and n // d == q:
                        out.append((n, d))
                        out.append(((-n) & MASK, d))
                        out.append((n, (-d) & MASK))
    for i in range(32):
        for j in (0, 1, 15, 31):
            out.append((1 << i, 1 << j))
    out += [(0xFFFFFFFF, 0x80000000), (0x80000000, 0x80000001), (0xFFFFFFFE, 0xFFFFFFFF), (5, 0), (0x80000000, 0)]
    return out


def clamp_conversion(x):
    """c_ftol/c_dtol: toward zero, exact modulo 2^32 on [-2^31, 2^32), saturating beyond."""
    if math.isnan(x):
        return None  # not specified
    if x >= 4294967296.0:
        return MASK
    if x < -2147483648.0:
        return 0x80000000
    return int(x) & MASK


def cmp_flags(order):
    """NZCV of `cmp a, b` on two integers ordered like the operands (order -1, 0 or 1)."""
    a, b = {-1: (1, 2), 0: (2, 2), 1: (3, 2)}[order]
    r = (a - b) & MASK
    n, z = r >> 31, int(r == 0)
    c = int(a >= b)
    return (n << 31) | (z << 30) | (c << 29)


def order(a, b):
    if math.isnan(a) or math.isnan(b):
        return 1
    return (a > b) - (a < b)


def cases():
    """(routine, operand words r0-r3, {register: expected word or None for any NaN}, defs)."""
    out = []
    for a in FLOATS:
        for b in FLOATS:
            ua, ub = to_f32(a), to_f32(b)
            fa, fb = u2f(ua), u2f(ub)
            for name, op in (('c_fadd', lambda x, y: x + y), ('c_fsub', lambda x, y: x - y),
                             ('c_fmul', lambda x, y: x * y), ('c_fdiv', lambda x, y: x / y if y else
                                                              (math.nan if x == 0 or math.isnan(x) else
                                                               math.copysign(math.inf, x) * math.copysign(1, y)))):
                try:
                    r = op(fa, fb)
                except (OverflowError, ZeroDivisionError):
                    r = math.nan
                exp = None if math.isnan(r) else to_f32(r)
                out.append((name, [ua, ub], {0: exp}, 'r0-r1'))
            out.append(('c_fcmp', [ua, ub], {'flags': cmp_flags(order(fa, fb))}, 'none'))
        ua = to_f32(a)
        fa = u2f(ua)
        out.append(('c_fneg', [ua], {0: ua ^ 0x80000000}, 'r0'))
        out.append(('c_ftol', [ua], {0: clamp_conversion(fa)}, 'r0'))
        hi, lo = d2u(fa)
        out.append(('c_ftod', [ua], {0: None if math.isnan(fa) else hi, 1: None if math.isnan(fa) else lo}, 'r0-r1'))
    for a in DOUBLES:
        for b in DOUBLES:
            ha, la = d2u(a)
            hb, lb = d2u(b)
            for name, op in (('c_dadd', lambda x, y: x + y), ('c_dsub', lambda x, y: x - y),
                             ('c_dmul', lambda x, y: x * y), ('c_ddiv', lambda x, y: x / y)):
                try:
                    r = op(a, b)
                except ZeroDivisionError:
                    r = math.nan if a == 0 or math.isnan(a) else math.copysign(math.inf, a) * math.copysign(1, b)
                except OverflowError:
                    r = math.copysign(math.inf, a)
                hr, lr = d2u(r)
                nan = math.isnan(r)
                out.append((name, [ha, la, hb, lb], {0: None if nan else hr, 1: None if nan else lr}, 'r0-r3'))
            out.append(('c_dcmp', [ha, la, hb, lb], {'flags': cmp_flags(order(a, b))}, 'none'))
        ha, la = d2u(a)
        out.append(('c_dneg', [ha, la], {0: ha ^ 0x80000000}, 'r0'))
        out.append(('c_dtol', [ha, la], {0: clamp_conversion(a)}, 'r0-r1'))
        f = to_f32(a) if not math.isnan(a) else None
        out.append(('c_dtof', [ha, la], {0: f}, 'r0-r1'))
    for x in INTS:
        u = x & MASK
        out.append(('c_ltof', [u], {0: to_f32(float(signed(u)))}, 'r0'))
        out.append(('c_ultof', [u], {0: to_f32(float(u))}, 'r0'))
        hs, ls = d2u(float(signed(u)))
        hu, lu = d2u(float(u))
        out.append(('c_ltod', [u], {0: hs, 1: ls}, 'r0-r1'))
        out.append(('c_ultod', [u], {0: hu, 1: lu}, 'r0-r1'))
        for y in INTS:
            out.extend(division_cases(u, y & MASK))
    for u, v in division_pairs():
        out.extend(division_cases(u, v))
    return out


def division_cases(u, v):
    """The four division routines on one pair of words: C's truncating quotient and remainder,
    and by zero a quotient of 0 with the dividend as remainder."""
    sa, sb = signed(u), signed(v)
    if v == 0:
        q, r, uq, ur = 0, u, 0, u
    else:
        q, uq, ur = trunc_div(sa, sb) & MASK, u // v, u % v
        r = (sa - trunc_div(sa, sb) * sb) & MASK
    return [('c_ldiv', [u, v], {0: q}, 'r0-r1'), ('c_lmod', [u, v], {0: r}, 'r0-r1'),
            ('c_ludv', [u, v], {0: uq}, 'r0-r1'), ('c_lumd', [u, v], {0: ur}, 'r0-r1')]


DEFS = {'none': set(), 'r0': {0}, 'r0-r1': {0, 1}, 'r0-r3': {0, 1, 2, 3}}
SAVED = ['r0', 'r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7', 'r12']


def program(table):
    lines = ['\txdef\t_main', '\txref\t' + ', '.join(sorted({c[0] for c in table})), '_main:',
             '\tpush\t{r4,r5,r6,r7,lr}', '\tbl\tstart']
    for k, (name, ops, _, _) in enumerate(table):
        lines.append('\tbl\tcase%d' % k)
    lines += ['\tmovs\tr0,#5', '\tldr\tr1,=block', '\tbkpt\t#0xab', '\tmovs\tr0,#0',
              '\tpop\t{r4,r5,r6,r7,pc}', 'start:', '\tldr\tr0,=results', '\tmov\tr8,r0', '\tbx\tlr']
    for k, (name, ops, _, _) in enumerate(table):
        regs = ops + [MARK + 0x10 * (k % 16) + i for i in range(len(ops), 4)]
        lines.append('case%d:' % k)
        lines.append('\tpush\t{lr}')
        lines.append('\tldr\tr0,=0x%x' % (MARK + 0xC0))
        lines.append('\tmov\tr12,r0')
        for i in range(4, 8):
            lines.append('\tldr\tr%d,=0x%x' % (i, MARK + 0x40 + i))
        for i in range(4):
            lines.append('\tldr\tr%d,=0x%x' % (i, regs[i]))
        lines.append('\tbl\t%s' % name)
        # Store r0-r7, r12 and the flags behind the pointer in r8 (r8 itself is kept by the
        # routines, which never write high registers other than r12).
        lines.append('\tpush\t{r0,r1,r2,r3}')
        lines.append('\tmrs\tr0,apsr')
        lines.append('\tmov\tr1,r8')
        lines.append('\tstr\tr0,[r1,#36]')
        lines.append('\tpop\t{r0}')
        lines.append('\tstr\tr0,[r1,#0]')
        lines.append('\tpop\t{r0}')
        lines.append('\tstr\tr0,[r1,#4]')
        lines.append('\tpop\t{r0}')
        lines.append('\tstr\tr0,[r1,#8]')
        lines.append('\tpop\t{r0}')
        lines.append('\tstr\tr0,[r1,#12]')
        lines.append('\tstr\tr4,[r1,#16]')
        lines.append('\tstr\tr5,[r1,#20]')
        lines.append('\tstr\tr6,[r1,#24]')
        lines.append('\tstr\tr7,[r1,#28]')
        lines.append('\tmov\tr0,r12')
        lines.append('\tstr\tr0,[r1,#32]')
        lines.append('\tadds\tr1,#40')
        lines.append('\tmov\tr8,r1')
        lines.append('\tpop\t{pc}')
    lines += ['\tswitch\t.data', 'block:', '\tdc.l\t1, results, %d' % (40 * len(table)),
              '\tswitch\t.bss', 'results:', '\tds.b\t%d' % (40 * len(table))]
    return '\n'.join(lines) + '\n'


def main():
    bin_dir, root, work = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(work, exist_ok=True)
    table = cases()
    failures = 0
    passed = 0
    # Batches keep each program inside the board's 16 KiB of RAM.
    for batch_start in range(0, len(table), 300):
        batch = table[batch_start:batch_start + 300]
        with open(os.path.join(work, 'cases.s'), 'w') as f:
            f.write(program(batch))
        run = lambda *argv: subprocess.run(argv, cwd=work, check=True, capture_output=True)
        kyasm = os.path.join(bin_dir, 'kyasm')
        run(kyasm, '-i', os.path.join(root, 'tools', 'startup'), '-o', 'startup.o',
            os.path.join(root, 'tools', 'startup', 'startup.s'))
        run(kyasm, '-o', 'runtime.o', os.path.join(root, 'tools', 'runtime', 'runtime.s'))
        run(kyasm, '-o', 'softfloat.o', os.path.join(root, 'tools', 'runtime', 'softfloat.s'))
        run(kyasm, '-o', 'cases.o', 'cases.s')
        with open(os.path.join(work, 'cases.cmd'), 'w') as f:
            f.write('+seg .text -b 0 -r 2 -n text\n+seg .data -b 0x20000000 -r 2 -n data\n'
                    '+seg .bss -a data -r 2 -n bss\nstartup.o\ncases.o\nruntime.o\nsoftfloat.o\n'
                    '+def __sbss=start(bss)\n+def __ebss=end(bss)\n')
        run(os.path.join(bin_dir, 'kylink'), '-o', 'cases.lk', 'cases.cmd')
        result = subprocess.run([os.path.join(os.path.dirname(bin_dir), 'testbin', 'kyrun'), '-l', '100000000', 'cases.lk'],
                                cwd=work, capture_output=True)
        data = result.stdout
        if len(data) < 40 * len(batch):
            print('run failed:', result.returncode, result.stderr.decode(errors='replace'))
            return 1
        for k, (name, ops, expect, defs) in enumerate(batch):
            words = struct.unpack('<10I', data[40 * k:40 * k + 40])
            problems = []
            for key, want in expect.items():
                if key == 'flags':
                    if words[9] & 0xF0000000 & ~0x10000000 != want & ~0x10000000:
                        problems.append('flags %08x, want %08x' % (words[9] & 0xF0000000, want))
                    continue
                got = words[key]
                if want is None:
                    # A NaN result: any NaN will do (its low word, if any, is free).
                    single = name in ('c_fadd', 'c_fsub', 'c_fmul', 'c_fdiv', 'c_dtof')
                    double = name in ('c_dadd', 'c_dsub', 'c_dmul', 'c_ddiv', 'c_ftod')
                    if key == 0 and single:
                        nan = (got & 0x7F800000) == 0x7F800000 and (got & 0x7FFFFF) != 0
                    elif key == 0 and double:
                        nan = (got & 0x7FF00000) == 0x7FF00000
                    else:
                        nan = True  # the low word of a NaN, or a conversion the contract leaves open
                    if not nan:
                        problems.append('r%d %08x, want a NaN' % (key, got))
                elif got != want:
                    problems.append('r%d %08x, want %08x' % (key, got, want))
            regs = ops + [MARK + 0x10 * (k % 16) + i for i in range(len(ops), 4)]
            for i in range(4):
                if i not in DEFS[defs] and words[i] != regs[i]:
                    problems.append('r%d changed to %08x' % (i, words[i]))
            for i in range(4, 8):
                if words[i] != MARK + 0x40 + i:
                    problems.append('r%d changed to %08x' % (i, words[i]))
            if words[8] != MARK + 0xC0:
                problems.append('r12 changed to %08x' % words[8])
            if problems:
                failures += 1
                print('%s(%s): %s' % (name, ', '.join('%08x' % o for o in ops), '; '.join(problems)))
            else:
                passed += 1
    print('%d passed, %d failed' % (passed, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
