#!/usr/bin/env python3
"""Translates the tool set's assembly dialect (as kyopt writes it) into GNU/LLVM assembler
syntax, so that the instructions can be checked by independent assemblers. Directives that only
carry information for the tool set (.info, debug and listing directives) are dropped.

usage: to_gnu.py input.s [m0|m3] > output.s"""
import re
import sys

# kyasm reads "sxtb r1" as "sxtb r1,r1"; GNU syntax wants the register twice.
DOUBLED = {'sxtb', 'sxth', 'uxtb', 'uxth', 'negs', 'mvns', 'rev', 'rev16', 'revsh'}
SPACE = {'ds.b': 1, 'ds.w': 2, 'ds.l': 4}

DROP = {'.info', '.sfile', '.source', 'list', 'nolist', 'end', '.dentry', '.dendfn', '.dfile',
        '.dline', '.dopt', '.dquit', '.dstart', '.dstring', '.dtable', '.dcall'}


def translate(lines, cpu):
    out = ['\t.syntax unified', '\t.thumb', '\t.cpu ' + ('cortex-m0' if cpu == 'm0' else 'cortex-m3'),
           '\t.text']
    it_conds = []
    for raw in lines:
        line = raw.rstrip('\n')
        stripped = line.strip()
        if not stripped or stripped.startswith(';'):
            continue
        m = re.match(r'^([A-Za-z_.][\w.]*):\s*(\S+)?\s*(.*)$', line)
        if m and m.group(2) in ('set', 'equ'):
            out.append('\t.set %s, %s' % (m.group(1), m.group(3)))
            continue
        if m and m.group(2) == 'section':
            out.append('\t.section %s' % m.group(1))
            continue
        fields = line.split('\t')
        if line and not line[0].isspace():
            out.append(line)
            continue
        word = fields[1] if len(fields) > 1 else ''
        rest = '\t'.join(fields[2:])
        if word in DROP:
            continue
        if re.fullmatch(r'it[te]{0,3}', word):
            # the lines of an IT block carry their condition in GNU's unified syntax
            cond = rest.strip()
            it_conds = [cond if x == 't' else OPPOSITE[cond] for x in word[1:]]
            out.append('\t%s\t%s' % (word, rest))
            continue
        if it_conds:
            word += it_conds.pop(0)
        if word == 'switch':
            out.append('\t.text' if rest == '.text' else '\t.section %s' % rest)
        elif word == 'xdef':
            out.append('\t.global %s' % rest)
        elif word in ('xref', 'xref.l'):
            out.append('\t.extern %s' % rest)
        elif word == 'dc.l':
            out.append('\t.word %s' % rest)
        elif word == 'dc.w':
            out.append('\t.short %s' % rest)
        elif word == 'dc.b':
            out.append('\t.byte %s' % rest)
        elif word in ('do.w', 'do.b', 'do'):
            # jump-table entries count halfwords: the assembler halves each distance
            out.append('\t.%s %s' % ('short' if word == 'do.w' else 'byte',
                                      ','.join('(%s)/2' % e for e in rest.split(','))))
        elif word == 'align':
            out.append('\t.balign %s' % rest)
        elif word == 'even':
            out.append('\t.balign 2')
        elif word in SPACE:
            out.append('\t.space (%s)*%d' % (rest, SPACE[word]))
        elif word in DOUBLED and ',' not in rest:
            out.append('\t%s\t%s,%s' % (word, rest, rest))
        elif word == 'rsbs' and rest.count(',') == 1:
            reg, imm = rest.split(',')
            out.append('\trsbs\t%s,%s,%s' % (reg, reg, imm))
        else:
            out.append('\t%s\t%s' % (word, rest))
    return out


OPPOSITE = {'eq': 'ne', 'ne': 'eq', 'cs': 'cc', 'cc': 'cs', 'hs': 'lo', 'lo': 'hs', 'mi': 'pl',
            'pl': 'mi', 'vs': 'vc', 'vc': 'vs', 'hi': 'ls', 'ls': 'hi', 'ge': 'lt', 'lt': 'ge',
            'gt': 'le', 'le': 'gt'}


if __name__ == '__main__':
    cpu = sys.argv[2] if len(sys.argv) > 2 else 'm0'
    with open(sys.argv[1]) as f:
        print('\n'.join(translate(f.readlines(), cpu)))
