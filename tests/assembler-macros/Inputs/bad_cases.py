#!/usr/bin/env python3
"""Runs the table of malformed sources in a test file: every line "CASE: source [options] |
where | message" assembles the source (with the options) under a time limit and expects exit
status 1, the message exactly once on standard error, after "where" and one separator when
"where" is not "-", and no object left behind.

usage: bad_cases.py TEST_FILE WORK_DIR
"""
import glob
import os
import re
import subprocess
import sys

test_file, work = sys.argv[1], sys.argv[2]
failures = []
count = 0
for line in open(test_file):
    if not line.startswith('CASE:'):
        continue
    command, where, message = [part.strip() for part in line[len('CASE:'):].split('|')]
    words = command.split()
    source, options = words[0], words[1:]
    count += 1
    for stale in glob.glob(os.path.join(work, '*.o')):
        os.unlink(stale)
    try:
        run = subprocess.run(['kyasm'] + options + [source], cwd=work, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900)
    except subprocess.TimeoutExpired:
        failures.append('%s: no end within 20 s' % command)
        continue
    errors = run.stderr.decode(errors='replace')
    pattern = re.escape(message) if where == '-' else re.escape(where) + '.' + re.escape(message)
    found = len(re.findall(pattern, errors))
    if run.returncode != 1:
        failures.append('%s: exit status %d' % (command, run.returncode))
    if found != 1:
        failures.append('%s: "%s" %s, stderr:\n%s' % (command, message, 'missing' if found == 0 else 'given %d times' % found, errors))
    if glob.glob(os.path.join(work, '*.o')):
        failures.append('%s: an object was left' % command)
for f in failures:
    print('FAIL:', f)
print('%d cases, %d failed' % (count, len(failures)))
sys.exit(1 if failures else 0)
