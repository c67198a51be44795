#!/usr/bin/env python3
"""Writes generated optimizer inputs: long functions for literal-pool reach, and malformed or
oversized inputs. usage: gen.py KIND > file.s"""
import sys

HEAD = ['; C Compiler for Cortex-M0 (TAVLIN Software)', '; Parser V4.2.1 - 30 Jan 2013',
        '; Generator V4.2.1 - 30 Jan 2013', '\t.info\t"kyparse V4.2.1:"', '\t.info',
        '\t.info\t"kygen V4.2.1:"', '\t.info\t" -m0"', '\t.info', '\tswitch\t.text']
HEAD_T2 = ['; C Compiler for Cortex-M3 (TAVLIN Software)'] + HEAD[1:6] + ['\t.info'] + HEAD[8:]


def filler(n, reg='r1'):
    return ['\tadds\t%s,#1' % reg] * n


def function(name, body, save_lr=True):
    lines = ['\txdef\t%s' % name, '%s:' % name, 'FL:']
    lines += ['\tpush\t{r4,lr}'] if save_lr else []
    lines += body
    lines += ['\tpop\t{r4,pc}'] if save_lr else ['\tbx\tlr']
    return lines + ['FL:']


def far_load():
    # the only return lies 2000 bytes after the constant load
    return HEAD + function('_far', ['\tldr\tr0,=305419896'] + filler(1000)) + ['\tend']


def shared():
    # two loads of one symbol, both within reach of the pool after the return
    return HEAD + function('_two', ['\tldr\tr0,=_sym', '\tadds\tr1,#1', '\tldr\tr2,=_sym',
                                    '\tldr\tr3,=7']) + ['\txref\t_sym', '\tend']


def far_jump(save_lr):
    # a jump across 2000 bytes and a pool that pushes it further
    body = ['\tcmp\tr0,#0', '\tbeq\tL2', '\tldr\tr0,=1', '\tb\tL4', 'L2:'] + filler(1000) + \
           ['\tldr\tr0,=2', 'L4:', '\tadds\tr0,#1']
    return HEAD + function('_jump', body, save_lr) + ['\tend']


def lowered_far():
    # no constants at all: only the lowering of 700 rotations (two lines each) moves the label
    body = ['\tcmp\tr0,#0', '\tbeq\tL2', '\tb\tL4', 'L2:'] + ['\tror\tr1,r1,#1'] * 700 + \
           ['L4:', '\tadds\tr0,#1']
    return HEAD + function('_lowered', body) + ['\tend']


def far_cond():
    # a conditional branch beyond even kyasm's long form (a branch over a b)
    body = ['\tcmp\tr0,#0', '\tbeq\tL2'] + filler(1100) + ['\tldr\tr0,=2', 'L2:', '\tadds\tr0,#1']
    return HEAD + function('_cond', body) + ['\tend']


def thumb2():
    body = ['\tmovw\tr0,#22136', '\tmovt\tr0,#4660', '\tmov\tr1,#1', '\tadd\tr2,r0,r1',
            '\tcbz\tr2,L6', '\tb\tL8', 'L6:', '\tmovw\tr3,#1', '\tmovt\tr3,#1', 'L8:',
            '\tadd\tr0,r0,r3', '\tuse\t[r0]']
    return HEAD_T2 + function('_t2', body) + ['\tend']


def many_refs():
    body = ['\tcmp\tr0,#%d' % (i % 200) if i % 2 == 0 else '\tbeq\tL2' for i in range(4000)]
    return HEAD + function('_refs', body + ['L2:', '\tmovs\tr0,#0']) + ['\tend']


def long_line():
    return HEAD + function('_long', ['\tmovs\tr0,#1', '; ' + 'x' * 10000,
                                     '\t.dentry\t"' + 'y' * 600 + ':8.4.0x123"']) + ['\tend']


def dentry():
    # register maps that name registers beyond r15 or no pairs at all
    out = list(HEAD)
    for i, m in enumerate(['0xfff', '0xf0f', '0xffffffff', '-1', '0x1234567', 'zz', '1.2']):
        out += function('_d%d' % i, ['\t.dentry\t"f:8.4.%s"' % m, '\tmov\tr4,r0',
                                     '\tldr\tr5,[sp,#4]', '\tmovs\tr0,#1'])
    return out + ['\tend']


def random_function(rng, name, blocks, base, t2=False):
    """Straight-line blocks of the code generator's forms (Thumb-2 ones included) with forward
    branches only, so every run ends; r7 holds the data address."""
    regs = ['r0', 'r1', 'r2', 'r3', 'r4', 'r5', 'r6']
    low = lambda: rng.choice(regs)
    body = ['\tldr\tr7,=_data']
    for b in range(blocks):
        body.append('L%d:' % (2 * b + 2 + base))
        for _ in range(rng.randint(2, 9)):
            k = rng.randint(0, 17 if t2 else 16)
            x, y, z = low(), low(), low()
            if k == 0:
                body.append('\tmov\t%s,#%d' % (x, rng.choice([0, 5, 255, 256, 600, -5, 65535])))
            elif k == 1:
                body.append('\t%s\t%s,%s,#%d' % (rng.choice(['add', 'sub']), x, y,
                                                  rng.choice([0, 1, 7, 8, 200, 1000, 4095])))
            elif k == 2:
                body.append('\t%s\t%s,%s,%s' % (rng.choice(['add', 'sub', 'adds', 'subs']), x, y, z))
            elif k == 3:
                body.append('\t%s\t%s,%s' % (rng.choice(['and', 'orr', 'eor', 'bic', 'mvn']), x, y))
            elif k == 4:
                body.append('\t%s\t%s,%s,%s' % (rng.choice(['and', 'orr', 'eor']), x, y, z))
            elif k == 5:
                body.append('\t%s\t%s,%s,#%d' % (rng.choice(['lsl', 'lsr', 'asr']), x, y,
                                                  rng.randint(1, 31)))
            elif k == 6:
                body.append('\tror\t%s,%s,#%d' % (x, x, rng.randint(1, 31)))
            elif k == 7:
                body.append('\tmul\t%s,%s,%s' % (x, x, y))
            elif k == 8:
                body.append('\tldr\t%s,[r7,#%d]' % (x, 4 * rng.randint(0, 31)))
            elif k == 9:
                body.append('\tstr\t%s,[r7,#%d]' % (x, 4 * rng.randint(0, 31)))
            elif k == 10:
                body.append('\t%s\t%s,[r7,#%d]' % (rng.choice(['ldrb', 'strb']), x, rng.randint(0, 31)))
            elif k == 11:
                body.append('\tldr\t%s,=%d' % (x, rng.randint(-100000, 100000)))
            elif k == 12:
                # a carry read after lines that must not disturb it
                body.append('\tcmp\t%s,%s' % (x, y))
                body.append('\tmov\t%s,#%d' % (z, rng.choice([3, 300])))
                body.append('\tadd\t%s,%s,#%d' % (y, y, rng.choice([4, 1000])))
                body.append('\tadcs\t%s,%s' % (z, x))
            elif k == 13:
                body.append('\tuse\t[r0,r1]')
                body.append('\tbl\t_ext')
            elif k == 14:
                body.append('\tcmp\t%s,#%d' % (x, rng.randint(0, 255)))
                body.append('\t%s\tL%d' % (rng.choice(['beq', 'bne', 'bcs', 'bcc', 'bgt', 'ble']),
                                            2 * rng.randint(b + 1, blocks) + 2 + base))
            elif k == 15:
                body.append('\tmovs\t%s,%s' % (x, y))
            elif k == 16:
                body.append('\trsb\t%s,%s,#0' % (x, y))
            else:
                value = rng.randint(0, 0xFFFFFFFF)
                body.append('\tmovw\t%s,#%d' % (x, value & 0xFFFF))
                body.append('\tmovt\t%s,#%d' % (x, value >> 16))
    body.append('L%d:' % (2 * blocks + 2 + base))
    body.append('\tuse\t[r0]')
    lines = ['\txdef\t%s' % name, '%s:' % name, 'FL:', '\tpush\t{r4,r5,r6,r7,lr}']
    return lines + body + ['\tpop\t{r4,r5,r6,r7,pc}', 'FL:']


def random_file(seed, t2=False):
    import random
    rng = random.Random(seed)
    out = list(HEAD_T2 if t2 else HEAD)
    for f in range(4):
        out += random_function(rng, '_r%d' % f, rng.randint(3, 12), 100 * f, t2)
    return out + ['\txref\t_ext', '\txref\t_data', '\tend']


KINDS = {'far-load': far_load, 'shared': shared, 'far-jump': lambda: far_jump(True),
         'far-jump-leaf': lambda: far_jump(False), 'far-cond': far_cond, 'lowered-far': lowered_far, 'thumb2': thumb2,
         'many-refs': many_refs, 'long-line': long_line, 'dentry': dentry}

if __name__ == '__main__':
    if sys.argv[1] in ('random', 'random-t2'):
        print('\n'.join(random_file(int(sys.argv[2]), sys.argv[1] == 'random-t2')))
    else:
        print('\n'.join(KINDS[sys.argv[1]]()))
