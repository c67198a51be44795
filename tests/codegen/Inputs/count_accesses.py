#!/usr/bin/env python3
"""Counts the memory accesses of each function in two assembly files, one written by
arm-none-eabi-gcc and one by this tool chain, and prints them side by side:

    count_accesses.py GCC.s OURS.s [--marks]

An access is a load or store through a register other than sp and pc (literal-pool loads and
frame slots are left out), so for functions that touch only volatile objects the counts are
their volatile accesses. Prints one line per function the two files share (main excepted) and
"N different" at the end; exits 1 when any differ. With --marks, OURS.s is kygen's output and
every such access must be followed by the optimizer's mark line "VL:"; each one that is not is
printed as "unmarked <function>: <line>"."""
import re
import sys

ACCESS = re.compile(r'^\s+(ldr|ldrb|ldrh|ldrsb|ldrsh|str|strb|strh)\s+\w+,\s*\[\s*(\w+)')
LABEL = re.compile(r'^(\w+):')


def functions(path, underscore):
    """{function: [loads, stores]} and the unmarked accesses of a file."""
    counts, unmarked, current = {}, [], None
    lines = open(path).read().split('\n')
    for i, line in enumerate(lines):
        m = LABEL.match(line)
        if m and line[0] not in 'L.' and not line.startswith(('OFST', 'FL:', 'VL:', 'XL:')):
            name = m.group(1)
            if underscore != name.startswith('_'):
                current = None
                continue
            current = name[1:] if underscore else name
            counts[current] = [0, 0]
            continue
        m = ACCESS.match(line)
        if m and current and m.group(2) not in ('sp', 'pc'):
            counts[current][0 if m.group(1).startswith('ldr') else 1] += 1
            if i + 1 < len(lines) and lines[i + 1] != 'VL:':
                unmarked.append('unmarked %s: %s' % (current, line.strip()))
    return counts, unmarked


def main():
    gcc, _ = functions(sys.argv[1], False)
    ours, unmarked = functions(sys.argv[2], True)
    different = 0
    for name in gcc:
        if name == 'main' or name not in ours:
            continue
        same = gcc[name] == ours[name]
        different += not same
        print('%-20s gcc %d/%d ours %d/%d%s' % (name, gcc[name][0], gcc[name][1], ours[name][0],
                                               ours[name][1], '' if same else '  DIFFERENT'))
    if '--marks' in sys.argv[3:]:
        for u in unmarked:
            print(u)
        different += len(unmarked)
    print('%d different' % different)
    return 1 if different else 0


if __name__ == '__main__':
    sys.exit(main())
