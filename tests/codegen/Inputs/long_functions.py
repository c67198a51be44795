#!/usr/bin/env python3
"""Long functions through the whole chain: literal loads that the assembler must still reach.

    long_functions.py --work DIR [--fresh N] [--variants] SEED:SIZE ...

Each SEED:SIZE writes a C program whose function `run` holds about SIZE bytes of Thumb code
(0.5-8 KB are the sizes that matter) mixing constant and address loads, calls with constant
arguments, if-without-else blocks, loops, dense and sparse switches, inline assembly and,
at random, a large local array. Each program goes through kyparse -m 0x3030 -rr, kygen, kyopt
and kyasm; with --variants also through kyopt -n and kyopt with each rule but F2 left out (-d),
only as far as kyasm. Any message from kyasm ("value too large", "bad addressing mode") is a
failure. The default build is linked and run on kyrun, and its checksum must be host gcc's.
--fresh N adds N random seeds (the sizes drawn from the same range). The tools come from PATH.
Prints a line per program and "N passed, N failed"; exits 1 on any failure.
"""
import argparse
import os
import random
import subprocess
import sys

INPUTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(INPUTS)))
CSMITH = os.path.join(ROOT, 'tests', 'csmith', 'Inputs')
# Rules whose code -d takes on Cortex-M0 (docs/kyopt.md), each left out once with --variants;
# not F2, which places the pools: without it the constants wait for the assembler's pools after
# the next b, bx lr or pop {..,pc}, which long code does not reach.
RULES = ('M0 M1 M2 M3 M4 M5 T0 T1 T2 C0 C1 C3 C5 A0 O0 X0 A1 A3 A4 A6 N0 X1 X2 X3 B0 B1 B2 B3 I1 I2 '
         'I3 E0 E1 E2 E4 E5 E6 E7 D1 F0 L0 L1 L2 L3 S1 S2 S3 S5 P0 P1 P3 P4 P5 S0 P2').split()


class Program:
    """A random program; `emit` adds statements until the body's estimate reaches the size."""

    def __init__(self, seed, size):
        self.r = random.Random(seed)
        self.size = size
        self.estimate = 0
        self.frame = self.r.choice([0, 0, 64, 400, 1100, 3000])
        self.lines = []

    def const(self):
        r = self.r
        return '0x%08Xu' % r.choice([r.getrandbits(32), r.getrandbits(32), r.randrange(256, 65536)])

    def stmt(self, depth):
        r = self.r
        kinds = ['const', 'const', 'global', 'addr', 'call', 'call5', 'if', 'asm', 'store']
        if self.frame:
            kinds += ['frame', 'frame']
        if depth < 2:
            kinds += ['loop', 'switch', 'sparse', 'if_block']
        k = r.choice(kinds)
        g = r.randrange(8)
        if k == 'const':
            self.estimate += 6
            return 'x = x * 33u + %s;' % self.const()
        if k == 'global':
            self.estimate += 8
            return 'y ^= g%d + %s;' % (g, self.const())
        if k == 'addr':
            self.estimate += 10
            return 'p = &tab[%d]; x += *p + (unsigned int)(p - tab);' % r.randrange(16)
        if k == 'store':
            self.estimate += 8
            return 'g%d = x + %s;' % (g, self.const())
        if k == 'call':
            self.estimate += 12
            return 'x = mix(x, %s);' % self.const()
        if k == 'call5':
            self.estimate += 22
            return 'y += mix5(x, %s, y, %s, %s);' % (self.const(), self.const(), self.const())
        if k == 'asm':
            self.estimate += 8
            if r.random() < 0.5:
                return '_asm("\\tmov\\tr8,r8\\n");'
            # an inline literal load: the assembler's own pool must still reach it
            return '_asm("\\tpush\\t{r3}\\n\\tldr\\tr3,=%s\\n\\tpop\\t{r3}\\n");' % self.const()[:-1]
        if k == 'frame':
            self.estimate += 12
            a, b = r.randrange(self.frame), r.randrange(self.frame)
            return 'buf[%d] = (unsigned char)(x ^ %s); y += buf[%d];' % (a, self.const(), b)
        if k == 'if':
            self.estimate += 10
            return 'if (x & 0x%Xu) y += %s;' % (1 << r.randrange(32), self.const())
        if k == 'if_block':
            self.estimate += 6
            return 'if ((x >> %d) & 1u) {\n%s\n}' % (r.randrange(32), self.block(depth + 1, r.randrange(2, 30)))
        if k == 'loop':
            self.estimate += 12
            v = 'ijk'[depth]  # a counter of its own per nesting level
            return 'for (%s = 0; %s < %du; %s++) {\ny += tab[%s & 15u] * %s;\n%s\n}' % (
                v, v, r.randrange(1, 5), v, v, self.const(), self.block(depth + 1, r.randrange(1, 25)))
        if k == 'switch':
            self.estimate += 30
            cases = []
            for c in range(r.randrange(3, 12)):
                cases.append('case %d: %s break;' % (c, self.block(depth + 1, r.randrange(1, 6))))
            return 'switch (x %% %du) {\n%s\ndefault: y ^= %s;\n}' % (len(cases) + 2, '\n'.join(cases), self.const())
        # sparse: a compare chain
        self.estimate += 20
        values = r.sample(range(0, 5000), r.randrange(2, 6))
        cases = ['case %d: %s break;' % (v, self.block(depth + 1, r.randrange(1, 4))) for v in values]
        return 'switch (y %% 5000u) {\n%s\n}' % '\n'.join(cases)

    def block(self, depth, n):
        return '\n'.join(self.stmt(depth) for _ in range(n))

    def text(self):
        r = self.r
        body = []
        if self.frame:
            body.append('for (i = 0; i < %du; i++) buf[i] = (unsigned char)(i * 7u);' % self.frame)
        while self.estimate < self.size:
            body.append(self.stmt(0))
        decl = '  unsigned char buf[%d];\n' % self.frame if self.frame else ''
        globals_ = ''.join('unsigned int g%d = %du;\n' % (i, r.randrange(1000)) for i in range(8))
        return '''/* generated by long_functions.py */
void put_text(const char *text);
%sunsigned int tab[16] = {%s};

unsigned int mix(unsigned int a, unsigned int b) { return (a ^ b) * 2654435761u + (a >> 7); }

unsigned int mix5(unsigned int a, unsigned int b, unsigned int c, unsigned int d, unsigned int e)
{
  return a + (b ^ c) * 31u + (d >> 3) - e;
}

unsigned int run(unsigned int x, unsigned int y)
{
  unsigned int i, j, k;
  unsigned int *p;
%s%s
  return x ^ y ^ g0 ^ g1 ^ g2 ^ g3 ^ g4 ^ g5 ^ g6 ^ g7;
}

int main(void)
{
  static char text[24];
  unsigned int v = run(12345u, 678u);
  int k;
  text[0] = 'v';
  text[1] = ' ';
  for (k = 0; k < 8; k++) text[2 + k] = "0123456789ABCDEF"[(v >> (28 - 4 * k)) & 15u];
  text[10] = '\\n';
  text[11] = 0;
  put_text(text);
  return 0;
}
''' % (globals_, ', '.join(str(r.randrange(1 << 20)) for _ in range(16)), decl, '\n'.join(body))


def sh(argv, cwd, timeout=900):
    return subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def check(seed, size, work, variants):
    d = os.path.join(work, 'p%d_%d' % (seed, size))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'p.c'), 'w') as f:
        f.write(Program(seed, size).text())
    for argv in (['kyparse', '-m', '0x3030', '-rr', '-o', 'p.ki', 'p.c'], ['kygen', '-o', 'p.k', 'p.ki']):
        r = sh(argv, d)
        if r.returncode:
            return '%s: %s' % (argv[0], (r.stderr or r.stdout).strip()[:300])
    runs = [('', [])]
    if variants:
        runs += [('-n', ['-n'])] + [('-d' + code, ['-d', code]) for code in RULES]
    for name, options in runs:
        out = 'p%s.s' % name
        r = sh(['kyopt'] + options + ['-o', out, 'p.k'], d)
        if r.returncode:
            return 'kyopt %s: %s' % (name, (r.stderr or r.stdout).strip()[:300])
        r = sh(['kyasm', '-o', 'p%s.o' % name, out], d)
        if r.returncode or r.stdout.strip() or r.stderr.strip():
            return 'kyasm after kyopt %s: %s' % (name, (r.stderr + r.stdout).strip()[:300])
    # The default build on the emulator against host gcc.
    for argv in (['kyasm', '-i', os.path.join(ROOT, 'tools', 'startup'), '-o', 'startup.o',
                  os.path.join(ROOT, 'tools', 'startup', 'startup.s')],
                 ['kyasm', '-o', 'runtime.o', os.path.join(ROOT, 'tools', 'runtime', 'runtime.s')],
                 ['kyasm', '-o', 'softfloat.o', os.path.join(ROOT, 'tools', 'runtime', 'softfloat.s')],
                 ['kyasm', '-o', 'put_text.o', os.path.join(CSMITH, 'put_text.s')]):
        r = sh(argv, d)
        if r.returncode:
            return 'runtime: ' + r.stderr.strip()
    with open(os.path.join(d, 'p.cmd'), 'w') as f:
        f.write('+seg .text -b 0 -r 2 -n text\n+seg .const -a text -r 2 -n const\n'
                '+seg .data -b 0x20000000 -r 2 -n data\n+seg .bss -a data -r 2 -n bss\n'
                'startup.o\np.o\nput_text.o\nruntime.o\nsoftfloat.o\n+def __sbss=start(bss)\n+def __ebss=end(bss)\n')
    r = sh(['kylink', '-o', 'p.lk', 'p.cmd'], d)
    if r.returncode:
        return 'kylink: ' + (r.stderr or r.stdout).strip()[:300]
    r = sh(['kyrun', '-l', '50000000', 'p.lk'], d, timeout=900)
    got = r.stdout.split('\n')[0]
    r = sh(['gcc', '-w', '-D_asm(text)=', '-o', 'host', 'p.c', os.path.join(CSMITH, 'host_put_text.c')], d)
    if r.returncode:
        return 'host gcc: ' + r.stderr.strip()[:300]
    want = sh(['./host'], d, timeout=900).stdout.split('\n')[0]
    if got != want:
        return 'emulator %r, host %r' % (got, want)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--work', required=True)
    ap.add_argument('--fresh', type=int, default=0)
    ap.add_argument('--variants', action='store_true')
    ap.add_argument('cases', nargs='*')
    args = ap.parse_args()
    cases = [tuple(int(v) for v in c.split(':')) for c in args.cases]
    cases += [(random.randrange(1, 2**31), random.randrange(500, 8000)) for _ in range(args.fresh)]
    passed = failed = 0
    for seed, size in cases:
        try:
            why = check(seed, size, os.path.abspath(args.work), args.variants)
        except subprocess.TimeoutExpired as e:
            why = '%s hangs' % e.cmd[0]
        print('%s seed %d size %d%s' % ('fail' if why else 'pass', seed, size, ': ' + why if why else ''), flush=True)
        passed += why is None
        failed += why is not None
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
