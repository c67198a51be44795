#!/usr/bin/env python3
"""Instructions per call of the runtime stand-in's integer division and modulo (c_ludv,
c_lumd, c_ldiv, c_lmod) beside libgcc's Cortex-M0 routines (__aeabi_uidiv, __aeabi_uidivmod,
__aeabi_idiv, __aeabi_idivmod) on the same operands.

One C program per operation and operand class divides every pair of a table (fixed seed) in a
loop; it is built twice: through the chain (kyparse, kygen, kyopt, kyasm, kylink, kyelf -p)
with tools/runtime, and by arm-none-eabi-gcc -Os with libgcc. Both run on qemu-system-arm
(micro:bit board, one instruction per translation block, every executed block logged); the
instructions whose address lies inside the division routines are counted and divided by the
number of calls. The figure that matters is "ours / libgcc": at most 1.

usage: bench_division.py [--lengths] [path/to/bin] [pairs per class]

--lengths: unsigned division and modulo by the quotient's bit length (0 to 32) instead.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
M = 0xFFFFFFFF


def classes(count, seed=43):
    """Operand classes: (name, signed, pairs). Divisors are never 0 (libgcc traps on 0)."""
    r = random.Random(seed)
    bits = lambda: r.getrandbits(r.randint(1, 32)) or 1
    out = []
    small = []
    for _ in range(count):  # quotients below 16, as in a % b of similar sizes
        d = r.getrandbits(r.randint(1, 24)) or 1
        small.append((d * r.randint(0, 15) + r.randrange(d), d))
    out.append(('quotient<16', small))
    tiny = []
    for _ in range(count):  # quotients 0 to 3
        d = r.getrandbits(r.randint(1, 31)) or 1
        tiny.append((min(d * r.randint(0, 3) + r.randrange(d), M), d))
    out.append(('quotient<4', tiny))
    out.append(('x/10 x<2^20', [(r.getrandbits(20), 10) for _ in range(count)]))
    out.append(('x/c 16-bit x', [(r.getrandbits(16), r.randint(2, 300)) for _ in range(count)]))
    out.append(('random widths', [(bits(), bits()) for _ in range(count)]))
    out.append(('negative', [((-r.getrandbits(r.randint(1, 31))) & M, r.getrandbits(r.randint(1, 16)) or 1)
                             for _ in range(count)]))
    out.append(('full 32-bit', [(r.getrandbits(32), r.getrandbits(32) >> r.randint(0, 31) or 1)
                                for _ in range(count)]))
    return out


OPS = [('udiv', '/', 'unsigned'), ('umod', '%', 'unsigned'), ('sdiv', '/', 'int'), ('smod', '%', 'int')]


def program(pairs, op, ctype, gcc):
    lines = ['void host_exit(unsigned code);',
             'const unsigned na[%d] = {%s};' % (len(pairs), ','.join('%uu' % n for n, _ in pairs)),
             'const unsigned da[%d] = {%s};' % (len(pairs), ','.join('%uu' % d for _, d in pairs)),
             'volatile %s sink;' % ctype,
             'int main(void)', '{', '  int i;', '  %s n, d;' % ctype,
             '  for (i = 0; i < %d; i++) {' % len(pairs),
             '    n = (%s)na[i]; d = (%s)da[i];' % (ctype, ctype),
             '    sink = n %s d;' % op, '  }', '  host_exit(0);', '  return 0;', '}']
    if gcc:
        lines += ['void host_exit(unsigned code)', '{',
                  '  static unsigned block[2] = {0x20026, 0};',
                  '  register unsigned r0 __asm__("r0") = 0x20;',
                  '  register unsigned *r1 __asm__("r1") = block;',
                  '  block[1] = code;',
                  '  __asm__ volatile("bkpt #0xab" : : "r"(r0), "r"(r1) : "memory");',
                  '  for (;;) ;', '}',
                  'extern unsigned __stack_top;',
                  'void reset(void) { main(); }',
                  '__attribute__((section(".vectors"))) const void *vectors[2] = {(void *)0x20004000, (void *)reset};']
    return '\n'.join(lines) + '\n'


HOST_EXIT = """\txdef\t_host_exit
_host_exit:
\tmovs\tr0,#0x18
\tldr\tr1,=0x20026
\tbkpt\t#0xab
\tb\t_host_exit
"""

LD = """MEMORY { FLASH (rx) : ORIGIN = 0, LENGTH = 256K  RAM (rw) : ORIGIN = 0x20000000, LENGTH = 16K }
SECTIONS {
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH
  .data : { *(.data*) } > RAM AT > FLASH
  .bss : { *(.bss*) *(COMMON) } > RAM
}
"""


def run(*cmd, **kw):
    p = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if p.returncode != 0:
        raise SystemExit('%s failed (%d):\n%s%s' % (cmd[0], p.returncode, p.stdout, p.stderr[:3000]))
    return p.stdout


def counted(elf, ranges, work):
    """Instructions executed inside the address ranges, from qemu's execution log."""
    log = os.path.join(work, 'exec.log')
    subprocess.run(['timeout', '-s', 'KILL', '120', 'qemu-system-arm', '-M', 'microbit', '-display', 'none',
                    '-monitor', 'none', '-serial', 'none', '-semihosting-config', 'enable=on,target=native',
                    '-singlestep', '-d', 'exec,nochain', '-D', log, '-kernel', elf],
                   stdin=subprocess.DEVNULL, capture_output=True)
    pc = re.compile(r'^Trace [^\[]*\[[0-9a-f]+/([0-9a-f]+)/')
    n = total = 0
    with open(log) as f:
        for line in f:
            m = pc.match(line)
            if not m:
                continue
            total += 1
            a = int(m.group(1), 16)
            if any(lo <= a < hi for lo, hi in ranges):
                n += 1
    if total == 0:
        raise SystemExit('no execution log from qemu for ' + elf)
    return n


def symbols(elf):
    out = {}
    for line in run('arm-none-eabi-nm', '-S', elf).splitlines():
        f = line.split()
        if len(f) == 4:
            out[f[3]] = (int(f[0], 16) & ~1, int(f[1], 16))
        elif len(f) == 3:
            out[f[2]] = (int(f[0], 16) & ~1, 0)
    return out


def ours(bin_dir, work, src):
    p = lambda n: os.path.join(work, n)
    b = lambda n: os.path.join(bin_dir, n)
    run(b('kyparse'), '-m', '0x3030', '-rr', '-o', p('d.ki'), src)
    run(b('kygen'), '-o', p('d.k'), p('d.ki'))
    run(b('kyopt'), '-o', p('d.s'), p('d.k'))
    run(b('kyasm'), '-o', p('d.o'), p('d.s'))
    with open(p('d.cmd'), 'w') as f:
        f.write('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n'
                '+seg .data -b 0x20000000 -r 2 -n data\n+seg .bss -a data -r 2 -n bss\n')
        for o in ('start.o', 'd.o', 'exit.o', 'runtime.o', 'softfloat.o'):
            f.write(p(o) + '\n')
        f.write('+def __sbss=start(bss)\n+def __ebss=end(bss)\n')
    run(b('kylink'), '-m', p('d.map'), '-o', p('d.lk'), p('d.cmd'))
    run(b('kyelf'), '-p', '-o', p('d.elf'), p('d.lk'))
    return p('d.elf')


def by_length(count, seed=44):
    """--lengths: unsigned operands whose quotient has each bit length from 0 to 32."""
    r = random.Random(seed)
    out = []
    for length in range(33):
        pairs = []
        while len(pairs) < count:
            q = r.randrange(1 << (length - 1), 1 << length) if length else 0
            d = r.getrandbits(r.randint(1, 32 - max(length - 1, 0))) or 1
            n = q * d + r.randrange(d)
            if n <= M and (n // d).bit_length() == length:
                pairs.append((n, d))
        out.append(('length %d' % length, pairs))
    return out


def main():
    lengths = '--lengths' in sys.argv
    if lengths:
        sys.argv.remove('--lengths')
    bin_dir = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'bin')
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    work = tempfile.mkdtemp(prefix='div-bench-')
    p = lambda n: os.path.join(work, n)
    run(os.path.join(bin_dir, 'kyasm'), '-i', os.path.join(ROOT, 'tools', 'startup'), '-o', p('start.o'),
        os.path.join(ROOT, 'tools', 'startup', 'startup.s'))
    for name in ('runtime', 'softfloat'):
        run(os.path.join(bin_dir, 'kyasm'), '-o', p(name + '.o'), os.path.join(ROOT, 'tools', 'runtime', name + '.s'))
    with open(p('exit.s'), 'w') as f:
        f.write(HOST_EXIT)
    run(os.path.join(bin_dir, 'kyasm'), '-o', p('exit.o'), p('exit.s'))
    with open(p('board.ld'), 'w') as f:
        f.write(LD)
    print('%-14s %-5s %10s %10s %7s' % ('operands', 'op', 'ours', 'libgcc', 'ratio'))
    sums = [0, 0]
    for cname, pairs in (by_length(count) if lengths else classes(count)):
        for op, sign, ctype in (OPS[:2] if lengths else OPS):
            c = p('d.c')
            with open(c, 'w') as f:
                f.write(program(pairs, sign, ctype, False))
            elf = ours(bin_dir, work, c)
            syms = symbols(elf)
            # The division routines are the start of the runtime's code, up to c_jtab.
            lo = min(syms[s][0] for s in ('c_ludv', 'c_lumd', 'c_ldiv', 'c_lmod'))
            ranges = [(runtime_start(p('d.map'), syms), syms['c_jtab'][0])]
            a = counted(elf, ranges, work)
            with open(c, 'w') as f:
                f.write(program(pairs, sign, ctype, True))
            run('arm-none-eabi-gcc', '-mcpu=cortex-m0', '-mthumb', '-Os', '-ffreestanding', '-fno-builtin',
                '-nostdlib', '-T', p('board.ld'), '-o', p('g.elf'), c, '-lgcc')
            gsyms = symbols(p('g.elf'))
            granges = [(a0, a0 + size) for s, (a0, size) in gsyms.items()
                       if s in ('__udivsi3', '__aeabi_uidivmod', '__divsi3', '__aeabi_idivmod', '__aeabi_idiv0',
                                '__aeabi_ldiv0')]
            g = counted(p('g.elf'), granges, work)
            sums[0] += a
            sums[1] += g
            print('%-14s %-5s %10.1f %10.1f %7.2f' % (cname, op, a / len(pairs), g / len(pairs), a / g))
    print('%-14s %-5s %10s %10s %7.2f' % ('all', '', '', '', sums[0] / sums[1]))
    return 0


def runtime_start(map_path, syms):
    """Where runtime.o's code begins: the division code comes first in it."""
    text = open(map_path, errors='replace').read()
    m = re.search(r'runtime\.o\S*\s+.*?([0-9a-fA-F]{4,8})', text)
    return int(m.group(1), 16) if m else min(syms[s][0] for s in ('c_ludv', 'c_lumd', 'c_ldiv', 'c_lmod'))


if __name__ == '__main__':
    sys.exit(main())
