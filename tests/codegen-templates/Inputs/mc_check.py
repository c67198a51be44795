#!/usr/bin/env python3
"""mc_check.py FILE.s: hands the instruction lines of an assembly source as the tool chain
writes it to llvm-mc-14 for ARMv6-M and reports every line llvm-mc refuses, with its text.
Directives llvm-mc does not share are left out; OFST/OFSTA set lines become .set lines, frame
offsets get the '#' llvm-mc wants, and literal-pool loads become pc-relative loads."""
import re
import subprocess
import sys

DROP = re.compile(r'^\t(xdef|xref|xref\.l|switch|section|even|align|dc\.[bwl]|ds\.[bwl]|end|list|nolist|'
                  r'use|\.\w+)(\t|$)')
MARKS = re.compile(r'^(FL|VL|XL):$')
SET = re.compile(r'^(\w+):\tset\t(.*)$')
SECTION = re.compile(r'^[.\w]+:\tsection\t')
POOL_LOAD = re.compile(r'^\tldr\t(r[0-9]+),(LD\w+)\+[0-9]+$')
FRAME = re.compile(r'\[(sp|r[0-7]),(OFSTA?)')
ONE_OPERAND = re.compile(r'^\t(negs|uxtb|uxth|sxtb|sxth|mvns)\t(r[0-9]+)$')


def translate(lines):
    out = ['\t.syntax unified', '\t.thumb']
    origin = [None, None, None]  # index 0 unused; the two header lines
    for number, line in enumerate(lines, 1):
        line = line.rstrip('\n')
        if not line or line.startswith(';') or DROP.match(line) or MARKS.match(line) or SECTION.match(line):
            continue
        m = SET.match(line)
        if m:
            out.append('\t.set %s,%s' % (m.group(1), m.group(2)))
        else:
            # A load from the function's literal pool: the pool's data lines are left out, so
            # any pc-relative word stands for it.
            line = POOL_LOAD.sub(r'\tldr\t\1,[pc,#0]', line)
            line = FRAME.sub(r'[\1,#\2', line)
            out.append(ONE_OPERAND.sub(r'\t\1\t\2,\2', line))
        origin.append((number, line))
    return out, origin


def main():
    path = sys.argv[1]
    with open(path) as f:
        lines = f.readlines()
    out, origin = translate(lines)
    run = subprocess.run(['llvm-mc-14', '-triple=thumbv6m-none-eabi', '-o', '/dev/null'],
                         input='\n'.join(out) + '\n', capture_output=True, text=True)
    bad = 0
    for line in run.stderr.splitlines():
        m = re.match(r'<stdin>:(\d+):\d+: error: (.*)', line)
        if m:
            n = int(m.group(1))
            where = origin[n] if n < len(origin) and origin[n] else (0, '?')
            print('%s:%d: %s: %s' % (path, where[0], m.group(2), where[1].strip()))
            bad += 1
    if run.returncode != 0 and not bad:
        print(run.stderr)
        bad = 1
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
