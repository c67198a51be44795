"""Makes a directory whose path is exactly N characters long and prints the path.

Usage: long_directory.py BASE N
"""
import os
import sys

base, total = sys.argv[1], int(sys.argv[2])
remaining = total - len(base)
count = -(-remaining // 201)          # components of at most 200 characters, each after a '/'
letters = remaining - count
sizes = [letters // count + (1 if i < letters % count else 0) for i in range(count)]
path = base
for i, size in enumerate(sizes):
    path = os.path.join(path, chr(ord('a') + i) * size)
os.makedirs(path, exist_ok=True)
assert len(path) == total, (len(path), total)
print(path)
