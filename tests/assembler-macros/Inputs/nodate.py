#!/usr/bin/env python3
"""Copies a listing to standard output with the date of its page headings replaced by DATE."""
import re
import sys

text = open(sys.argv[1], newline='').read()
sys.stdout.write(re.sub(r'[ 1-3][0-9] [A-Z][a-z]{2} [0-9]{4} [0-2][0-9]:[0-5][0-9]', 'DATE', text))
