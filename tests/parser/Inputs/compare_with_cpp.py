"""Compares kyparse's macro expansion with the host C preprocessor.

Usage: compare_with_cpp.py KYPARSE SOURCE [kyparse options...]

Every line of the preprocessed outputs that starts with a label ("name:") is cut into tokens,
so layout differences do not count, and the two token lists are compared label by label.
Prints "same LABEL" or "DIFFERENT LABEL" with both token lists, and exits with 1 when a label
differs or is missing on either side.

With --reread the host preprocessor also reads kyparse's -e output back: it must give the
tokens the host made of the source (no two tokens written so that they join).
"""
import re
import subprocess
import sys

TOKEN = re.compile(r'''
    L?"(?:\\.|[^"\\])*"        |  # string literal
    L?'(?:\\.|[^'\\])*'        |  # character constant
    \.?[0-9](?:[eE][+-]|[A-Za-z0-9_.])*  |  # number
    [A-Za-z_][A-Za-z0-9_]*     |  # name
    \.\.\.|<<=|>>=|->|\+\+|--|\#\#|[!=<>+\-*/%&^|]=|&&|\|\||<<|>>  |
    \S                            # any other character
''', re.VERBOSE)


def labelled_lines(text):
    lines = {}
    for line in text.splitlines():
        m = re.match(r'\s*([A-Za-z_][A-Za-z0-9_]*):(.*)$', line)
        if m:
            lines[m.group(1)] = TOKEN.findall(m.group(2))
    return lines


def main():
    reread = '--reread' in sys.argv
    args = [a for a in sys.argv[1:] if a != '--reread']
    kyparse, source, options = args[0], args[1], args[2:]
    ours = subprocess.run([kyparse, '-e'] + options + [source], capture_output=True, text=True)
    if ours.returncode != 0:
        print('kyparse failed:', ours.stderr)
        return 1
    std = ['-std=c99'] if '-c99' in options else ['-std=c89']
    theirs = subprocess.run(['gcc', '-E', '-P', '-x', 'c'] + std + [source], capture_output=True, text=True)
    if theirs.returncode != 0:
        print('cpp failed:', theirs.stderr)
        return 1
    a, b = labelled_lines(ours.stdout), labelled_lines(theirs.stdout)
    if reread:
        again = subprocess.run(['gcc', '-E', '-P', '-x', 'c'] + std + ['-'], input=ours.stdout,
                               capture_output=True, text=True)
        if again.returncode != 0:
            print('cpp failed on the -e output:', again.stderr)
            return 1
        a = labelled_lines(again.stdout)
    failed = 0
    for label in sorted(set(a) | set(b), key=lambda l: (len(l), l)):
        if a.get(label) == b.get(label):
            print('same', label)
        else:
            failed = 1
            print('DIFFERENT', label, 'kyparse:', a.get(label), 'cpp:', b.get(label))
    return failed


if __name__ == '__main__':
    sys.exit(main())
