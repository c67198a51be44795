#!/usr/bin/env python3
"""Writes a function whose loads fill the pool after its first return past the reach of the
first loads, while the pool after its last return, on the addresses before any entry, still
seems near enough: usage: pools_full.py > file.s"""
HEAD = ['; C Compiler for Cortex-M0 (TAVLIN Software)', '; Parser V4.2.1 - 30 Jan 2013',
        '; Generator V4.2.1 - 30 Jan 2013', '\t.info\t"kyparse V4.2.1:"', '\t.info',
        '\t.info\t"kygen V4.2.1:"', '\t.info\t" -m0"', '\t.info', '\tswitch\t.text']
body = ['\tldr\tr%d,=%d' % (i % 4, 100000 + i) for i in range(250)]
body += ['\tcmp\tr0,#0', '\tbne\tL2', '\tpop\t{r4,pc}', 'L2:'] + ['\tadds\tr1,#1'] * 150
lines = HEAD + ['\txdef\t_full', '_full:', 'FL:', '\tpush\t{r4,lr}'] + body + ['\tpop\t{r4,pc}', 'FL:', '\tend']
print('\n'.join(lines))
