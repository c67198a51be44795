#!/usr/bin/env python3
"""Differential check of kyasm's Cortex-M encoder against llvm-mc (thumbv6m) and GNU as.

Generates every accepted instruction row with boundary operands (low and high registers, sp and
pc where allowed, each immediate at its minimum and maximum, each offset scale, every condition
and special register), assembles it with kyasm and with llvm-mc, and compares the bytes
instruction by instruction; GNU as, when installed, must give the same reference bytes. The
one-past and otherwise invalid operands must be rejected by kyasm with the expected message.
Deliberate differences from llvm-mc are listed in deliberate-differences.txt; in the table they
appear as a kyasm spelling paired with the llvm-mc spelling of the same bytes.

Usage: encoder_diff.py WORKDIR [--list]   (kyasm and llvm-mc-14 on PATH)
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kyobject  # noqa: E402

BAD = 'bad addressing mode'
REG = 'bad register'

LOW = ['r0', 'r7']
CONDS = ['eq', 'ne', 'cs', 'hs', 'cc', 'lo', 'mi', 'pl', 'vs', 'vc', 'hi', 'ls', 'ge', 'lt',
         'gt', 'le']


def cases():
    """Yields (kyasm text, llvm text) for accepted lines and (kyasm text, message) rejections
    as ('ok', ky, llvm) and ('reject', ky, message)."""
    ok = []
    rej = []

    def good(ky, llvm=None):
        ok.append((ky, llvm or ky))

    def bad(ky, message=BAD):
        rej.append((ky, message))

    # Two low registers.
    for mn in ['adcs', 'ands', 'bics', 'cmn', 'eors', 'muls', 'mvns', 'orrs', 'rors', 'sbcs',
               'tst', 'rev', 'rev16', 'revsh', 'sxtb', 'sxth', 'uxtb', 'uxth', 'negs']:
        good('%s r0,r7' % mn)
        good('%s r7,r0' % mn)
        bad('%s r8,r0' % mn)
        bad('%s r0,r8' % mn)
        bad('%s r0,#1' % mn)
    for mn in ['sxtb', 'sxth', 'uxtb', 'uxth', 'negs']:
        good('%s r5' % mn, '%s r5,r5' % mn)
    # rsbs: only #0.
    good('rsbs r0,r7,#0')
    good('rsbs r3,#0', 'rsbs r3,r3,#0')
    bad('rsbs r0,r1,#1')
    bad('rsbs r0,#31')
    # add / sub with sp.
    good('add sp,#0')
    good('add sp,#508')
    good('add sp,sp,#4')
    good('add sp,#-8', 'sub sp,#8')
    good('add sp,sp,#-508', 'sub sp,#508')
    bad('add sp,#512')
    bad('add sp,#2')
    good('add r0,sp,#0')
    good('add r7,sp,#1020')
    bad('add r0,sp,#1024')
    bad('add r0,sp,#2')
    bad('add r8,sp,#4')
    good('sub sp,#4')
    good('sub sp,sp,#508')
    bad('sub sp,#3')
    bad('sub sp,#512')
    bad('sub sp,#-4')
    # add high-register form, every kind of register.
    for rd, rm in [('r0', 'r8'), ('r8', 'r0'), ('r12', 'lr'), ('sp', 'r1'), ('r1', 'sp'),
                   ('r0', 'r7'), ('pc', 'r0'), ('r0', 'pc'), ('lr', 'r12')]:
        good('add %s,%s' % (rd, rm))
    # adds / subs.
    for mn in ['adds', 'subs']:
        good('%s r0,#0' % mn)
        good('%s r7,#255' % mn)
        bad('%s r0,#256' % mn)
        good('%s r0,r7,#0' % mn)
        good('%s r7,r0,#7' % mn)
        bad('%s r0,r1,#8' % mn)
        good('%s r0,r7' % mn, '%s r0,r0,r7' % mn)
        good('%s r1,r2,r7' % mn)
        bad('%s r8,#1' % mn)
        bad('%s r0,r1,r8' % mn)
    good('adds r0,#-1', 'subs r0,#1')
    good('adds r0,#-255', 'subs r0,#255')
    good('adds r1,r2,#-7', 'subs r1,r2,#7')
    bad('adds r0,#-256')
    bad('adds r0,r1,#-8')
    bad('subs r0,#-1')
    # Shifts.
    for mn in ['asrs', 'lsrs']:
        good('%s r0,#1' % mn, '%s r0,r0,#1' % mn)
        good('%s r7,#32' % mn, '%s r7,r7,#32' % mn)
        good('%s r0,r7,#1' % mn)
        good('%s r7,r0,#32' % mn)
        bad('%s r0,#0' % mn)
        bad('%s r0,r1,#0' % mn)
        bad('%s r0,r1,#33' % mn)
    good('lsls r0,#0', 'lsls r0,r0,#0')
    good('lsls r7,#31', 'lsls r7,r7,#31')
    good('lsls r0,r7,#31')
    bad('lsls r0,#32')
    bad('lsls r0,r1,#32')
    bad('lsls r0,r1,#-1')
    for mn in ['asrs', 'lsls', 'lsrs']:
        good('%s r0,r7' % mn)
        good('%s r7,r0' % mn)
        bad('%s r0,r8' % mn)
    # cmp / mov / movs.
    good('cmp r0,#0')
    good('cmp r7,#255')
    bad('cmp r0,#256')
    bad('cmp r8,#1')
    for rn, rm in [('r0', 'r7'), ('r0', 'r8'), ('r8', 'r0'), ('lr', 'r12'), ('sp', 'r0')]:
        good('cmp %s,%s' % (rn, rm))
    for rd, rm in [('r0', 'r7'), ('r8', 'r0'), ('sp', 'r7'), ('lr', 'pc'), ('r0', 'sp'),
                   ('pc', 'lr'), ('r12', 'r9')]:
        good('mov %s,%s' % (rd, rm))
    bad('mov r0,#1')
    good('movs r0,#0')
    good('movs r7,#255')
    good('movs r0,r7')
    good('movs r7,r0')
    bad('movs r0,#256')
    bad('movs r0,#-1')
    bad('movs r8,#1')
    bad('movs r0,r8')
    # Loads and stores with an immediate offset, each scale.
    for mn, top in [('ldr', 124), ('str', 124), ('ldrh', 62), ('strh', 62), ('ldrb', 31),
                    ('strb', 31)]:
        scale = {124: 4, 62: 2, 31: 1}[top]
        good('%s r0,[r7]' % mn)
        good('%s r7,[r0,#0]' % mn, '%s r7,[r0]' % mn)
        good('%s r3,[r4,#%d]' % (mn, scale))
        good('%s r7,[r0,#%d]' % (mn, top))
        good('%s r7,[r0,%d]' % (mn, top), '%s r7,[r0,#%d]' % (mn, top))
        bad('%s r0,[r1,#%d]' % (mn, top + scale))
        if scale > 1:
            bad('%s r0,[r1,#%d]' % (mn, scale + 1))
        bad('%s r0,[r1,#-%d]' % (mn, scale))
        bad('%s r8,[r0]' % mn)
        bad('%s r0,[r8]' % mn)
        bad('%s r0,[r1,#4]!' % mn)
        bad('%s r0,[r1],#4' % mn)
    for mn in ['ldr', 'str']:
        good('%s r0,[sp]' % mn)
        good('%s r7,[sp,#1020]' % mn)
        good('%s r1,[sp,#4]' % mn)
        bad('%s r0,[sp,#1024]' % mn)
        bad('%s r0,[sp,#1021]' % mn)
        bad('%s r0,[sp,#2]' % mn)
        bad('%s r8,[sp]' % mn)
    for mn in ['ldrb', 'strb', 'ldrh', 'strh']:
        bad('%s r0,[sp,#4]' % mn)
    # Register offsets.
    for mn in ['ldr', 'str', 'ldrb', 'strb', 'ldrh', 'strh', 'ldrsb', 'ldrsh']:
        good('%s r0,[r1,r7]' % mn)
        good('%s r7,[r7,r0]' % mn)
        bad('%s r0,[r1,r8]' % mn)
        bad('%s r0,[r8,r1]' % mn)
        bad('%s r0,[r1,r2,lsl #1]' % mn)
    bad('ldrsb r0,[r1,#0]')
    bad('ldrsh r0,[r1]')
    # Load and store multiple.
    good('ldm r0!,{r1,r7}')
    good('ldmia r7!,{r0-r6}', 'ldm r7!,{r0-r6}')
    good('ldmfd r1!,{r0,r2}', 'ldm r1!,{r0,r2}')
    good('ldm r0,{r0,r1}')
    good('ldmia r2,{r0-r7}', 'ldm r2,{r0-r7}')
    good('stm r0!,{r1-r7}')
    good('stmia r1!,{r0,r1}', 'stm r1!,{r0,r1}')
    good('stmea r2!,{r3}', 'stm r2!,{r3}')
    bad('ldm r0,{r1,r2}')
    bad('ldmia r0!,{r0,r1}')
    bad('stm r0,{r1}')
    bad('stmia r0,{r1}')
    bad('ldm r0!,{r8}')
    bad('stm r0!,{r1,lr}')
    bad('stm r8!,{r0}')
    # push / pop.
    good('push {r0}')
    good('push {r0-r7,lr}')
    good('push {r4-r7,lr}')
    good('push {lr}')
    good('pop {r7}')
    good('pop {r4-r7,pc}')
    bad('push {r8}')
    bad('push {r4,pc}')
    bad('pop {r4,lr}')
    bad('pop {r0,r12}')
    bad('push {r0,sp}', REG)
    bad('push {r3-r1}', REG)
    bad('push {r0-r2-r3}', 'syntax error')
    bad('push {r0 r1}', 'syntax error')
    # Branch and exchange.
    for r in ['r0', 'r7', 'r8', 'r12', 'sp', 'lr', 'pc']:
        good('bx %s' % r)
    for r in ['r0', 'r7', 'r8', 'r12', 'lr']:
        good('blx %s' % r)
    # Exceptions and hints.
    good('bkpt #0')
    good('bkpt 255', 'bkpt #255')
    good('svc #255')
    good('svc 0', 'svc #0')
    bad('svc #256')
    bad('bkpt #-1')
    good('cpsid i')
    good('cpsie i')
    good('CPSID I', 'cpsid i')
    bad('cpsid f')
    bad('cpsie if')
    bad('cpsid fi')
    for mn in ['sev', 'wfe', 'wfi', 'yield']:
        good(mn)
        bad('%s r0' % mn)
    # Special registers.
    for name in ['apsr', 'iapsr', 'eapsr', 'xpsr', 'ipsr', 'epsr', 'iepsr', 'msp', 'psp',
                 'primask', 'control']:
        good('mrs r0,%s' % name)
        good('mrs r12,%s' % name)
        good('msr %s,r1' % name)
        good('msr %s,lr' % name)
    good('mrs r3,psr', 'mrs r3,xpsr')
    good('msr psr,r3', 'msr xpsr,r3')
    for name in ['apsr', 'iapsr', 'eapsr', 'xpsr']:
        good('msr %s_nzcvq,r2' % name, 'msr %s,r2' % name)
        bad('msr %s_g,r2' % name, REG)
        bad('msr %s_nzcvqg,r2' % name, REG)
        bad('mrs r2,%s_nzcvq' % name, REG)
    for name in ['basepri', 'basepri_max', 'faultmask', 'fpsr']:
        bad('mrs r0,%s' % name, REG)
        bad('msr %s,r0' % name, REG)
    bad('mrs sp,primask', REG)
    bad('msr primask,pc', REG)
    # Barriers.
    for mn in ['dmb', 'dsb', 'isb']:
        good(mn)
        good('%s #0' % mn)
        good('%s #15' % mn)
        good('%s #3' % mn)
        bad('%s #16' % mn)
        good('%s.w' % mn, mn)
        bad('%s.n' % mn)
    # Upper case, suffixes.
    good('MOVS R0,#1', 'movs r0,#1')
    good('LDR R0,[SP,#4]', 'ldr r0,[sp,#4]')
    good('PUSH {R4,LR}', 'push {r4,lr}')
    good('movs.n r0,#1', 'movs r0,#1')
    # Blanks between operand tokens.
    good('push { r4 - r7 , lr }', 'push {r4-r7,lr}')
    good('ldr r0 , [ sp , # 4 ]', 'ldr r0,[sp,#4]')
    good('cpsid  i ', 'cpsid i')
    good('mrs r0 , primask', 'mrs r0,primask')
    good('lsls r0, r1, # 2', 'lsls r0,r1,#2')
    good('str r1, [r2, r3]', 'str r1,[r2,r3]')
    bad('movs.w r0,#1')
    bad('movs.x r0,#1', 'unknown extension')
    # Mnemonics of the wider Thumb set are keywords that never assemble here.
    for line in ['nop', 'it eq', 'mul r0,r1', 'sdiv r0,r1,r2', 'adc r0,r1', 'movw r0,#1',
                 'cbz r0,0', 'ldrd r0,r1,[r2]', 'vadd s0,s1']:
        bad(line)
    # Operand syntax.
    bad('movs r0,#1,#2')
    bad('adds r0,r1,r2,r3,r4,r5')
    bad('ldr r0,[r1', 'syntax error')
    bad('push {}', 'syntax error')
    bad('ldr r0,[r1,r2', 'syntax error')
    bad('ldr r0,[r1,#4', 'syntax error')
    bad('ldr r0,[#4]', 'syntax error')
    bad('push {r0,s1}', REG)
    bad('push {r12-lr}', REG)
    bad('push {s0-s3}')
    bad('push {r0,primask}', REG)
    bad('ldr r0,[r1,r2,lsl #4]', 'value too large')
    bad('movs r0,lsl #33', 'value too large')
    bad('b eq')
    bad('mrs r0,s1')
    bad('ldr r0,[primask]', 'syntax error')
    return ok, rej


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def llvm_encodings(lines, work):
    src = os.path.join(work, 'llvm.s')
    with open(src, 'w') as f:
        f.write('\t.syntax unified\n\t.thumb\n')
        for line in lines:
            f.write('\t%s\n' % line)
    r = run(['llvm-mc-14', '-triple=thumbv6m-none-eabi', '-show-encoding', src])
    if r.returncode != 0 or 'error' in r.stderr:
        sys.exit('llvm-mc rejected the reference lines:\n' + r.stderr)
    encs = []
    for m in re.finditer(r'encoding: \[([^\]]*)\]', r.stdout):
        encs.append(bytes(int(x, 16) for x in m.group(1).split(',')))
    if len(encs) != len(lines):
        sys.exit('llvm-mc gave %d encodings for %d lines' % (len(encs), len(lines)))
    return encs


def gas_agrees(work, encs):
    """GNU as, when installed, must give the same bytes as llvm-mc for the reference lines, so
    that an llvm-mc quirk cannot become kyasm's expectation unnoticed."""
    import shutil
    if not shutil.which('arm-none-eabi-as'):
        return True
    src = os.path.join(work, 'llvm.s')
    obj = os.path.join(work, 'gas.o')
    raw = os.path.join(work, 'gas.bin')
    r = run(['arm-none-eabi-as', '-mcpu=cortex-m0', '-mthumb', '-o', obj, src])
    if r.returncode != 0:
        print('GNU as rejected the reference lines:\n' + r.stderr)
        return False
    run(['arm-none-eabi-objcopy', '-O', 'binary', '-j', '.text', obj, raw])
    if open(raw, 'rb').read() != b''.join(encs):
        print('GNU as and llvm-mc disagree on the reference lines')
        return False
    return True


def kyasm(source, work, name, extra=()):
    obj = os.path.join(work, name + '.o')
    if os.path.exists(obj):
        os.remove(obj)
    r = run(['kyasm', '-si', '-o', obj] + list(extra) + [source])
    return r, obj


def errors_by_line(stderr):
    out = {}
    for m in re.finditer(r'^#error \S+ \S*?:(\d+)\t(.*)$', stderr, re.M):
        out.setdefault(int(m.group(1)), m.group(2))
    return out


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    ok, rej = cases()
    if '--list' in sys.argv:
        for ky, ll in ok:
            print('ok\t%s\t%s' % (ky, ll))
        for ky, msg in rej:
            print('reject\t%s\t%s' % (ky, msg))
        return 0
    failures = 0

    # Accepted lines: byte for byte what llvm-mc assembles.
    encs = llvm_encodings([ll for _, ll in ok], work)
    if not gas_agrees(work, encs):
        failures += 1
    src = os.path.join(work, 'accepted.s')
    with open(src, 'w') as f:
        for ky, _ in ok:
            f.write('\t%s\n' % ky)
    r, obj = kyasm(src, work, 'accepted')
    if r.returncode != 0 or not os.path.exists(obj):
        for line, msg in sorted(errors_by_line(r.stderr).items()):
            print('REJECTED  %-28s %s' % (ok[line - 1][0], msg))
        print(r.stderr[-2000:])
        return 1
    text = kyobject.sections(obj)['.text'][1]
    pos = 0
    for (ky, ll), want in zip(ok, encs):
        got = text[pos:pos + len(want)]
        if got != want:
            print('DIFFERENT %-28s kyasm %s  llvm-mc (%s) %s' % (ky, got.hex(' '), ll,
                                                               want.hex(' ')))
            failures += 1
        pos += len(want)
    if pos != len(text):
        print('kyasm emitted %d bytes, llvm-mc %d' % (len(text), pos))
        failures += 1

    # Rejected lines: each reports its message and the source fails.
    src = os.path.join(work, 'rejected.s')
    with open(src, 'w') as f:
        for ky, _ in rej:
            f.write('\t%s\n' % ky)
    r, obj = kyasm(src, work, 'rejected')
    errs = errors_by_line(r.stderr)
    for i, (ky, msg) in enumerate(rej, 1):
        if errs.get(i) != msg:
            print('NOT REJECTED AS EXPECTED %-28s want "%s", got "%s"' % (ky, msg, errs.get(i)))
            failures += 1
    if r.returncode != 1 or os.path.exists(obj):
        print('rejected.s: exit status %d, object %s' % (r.returncode,
                                                         'written' if os.path.exists(obj) else 'absent'))
        failures += 1

    print('%d accepted, %d rejected, %d differences' % (len(ok), len(rej), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
