#!/usr/bin/env python3
"""Prints a binary file as hex, 16 bytes a line (the layout of objtool.py's section dump)."""
import sys

data = open(sys.argv[1], 'rb').read()
for k in range(0, len(data), 16):
    print(' '.join('%02x' % b for b in data[k:k + 16]))
