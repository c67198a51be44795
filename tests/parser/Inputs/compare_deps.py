"""Compares kyparse's dependency line (-md) with the host compiler's (-MM).

Usage: compare_deps.py KYPARSE DIRECTORY SOURCE [-i DIR ...]

Runs both in DIRECTORY with the include directories given, turns both outputs into the target
and the list of files in order, and prints them; exits with 1 when they differ.
"""
import subprocess
import sys


def words(text):
    return text.replace('\\\n', ' ').split()


def main():
    kyparse, directory, source = sys.argv[1:4]
    dirs = sys.argv[4:]
    ours = subprocess.run([kyparse, '-md', '-o', 'main.o'] + dirs + [source], cwd=directory,
                          capture_output=True, text=True)
    gcc_dirs = ['-I' + d for d in dirs if d != '-i']
    theirs = subprocess.run(['gcc', '-MM', '-MT', 'main.o'] + gcc_dirs + [source], cwd=directory,
                            capture_output=True, text=True)
    a, b = words(ours.stdout), words(theirs.stdout)
    print('kyparse:', ' '.join(a))
    print('gcc:    ', ' '.join(b))
    if ours.returncode != 0 or theirs.returncode != 0 or a != b:
        print('DIFFERENT', ours.stderr, theirs.stderr)
        return 1
    print('same')
    return 0


if __name__ == '__main__':
    sys.exit(main())
