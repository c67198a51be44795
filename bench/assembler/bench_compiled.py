#!/usr/bin/env python3
"""kyasm beside GNU as on compiler-like Thumb code of 100k, 200k and 500k lines.

The files come from the generator of the encoder tests (tests/assembler-encoder/
compiled_code.py): functions of about 200 lines with push/pop, a label every dozen lines,
conditional branches around their reach, literal pools, ldr/adr of data. Each size is run once
with all code in one .text section and once with a new .text instance per function. GNU as
gets the same instructions: the llvm-mc form of the file with the long conditional branches
kyasm chose written out (GNU as has no long form on ARMv6-M), so both emit the same bytes.

Prints per file: median processor time and peak memory of both, the ratio kyasm / GNU as, and
the growth of kyasm's time when the input doubles (200k against 100k). The targets: kyasm at least as fast as
GNU as, time growing at most 2.2x per doubling, peak memory no more than GNU as's.

usage: bench_compiled.py [path/to/kyasm] [line counts...]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'assembler-encoder'))
import compiled_code  # noqa: E402


def measure(cmd):
    """Processor time (user + system, steadier than wall time on a busy machine) and peak
    memory (kB) of one run, as /usr/bin/time sees the program itself."""
    out = subprocess.run(['/usr/bin/time', '-f', '@@ %U %S %M'] + cmd, capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit('%s failed:\n%s' % (cmd[0], out.stderr[:2000]))
    user, system, rss = out.stderr.rsplit('@@ ', 1)[1].split()
    return float(user) + float(system), int(rss)


def median_of(cmd, runs=7):
    """Median processor time (other work on the machine makes single runs swing both ways) and
    the largest peak memory."""
    results = [measure(cmd) for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


def main(argv):
    kyasm = os.path.abspath(argv[1]) if len(argv) > 1 else 'kyasm'
    sizes = [int(a) for a in argv[2:]] or [100000, 200000, 500000]
    gas = 'arm-none-eabi-as'
    work = tempfile.mkdtemp(prefix='kyasm-bench-')
    os.environ['PATH'] = os.path.dirname(kyasm) + os.pathsep + os.environ.get('PATH', '')
    print('%-22s %9s %9s %7s %9s %9s %7s' % ('file', 'kyasm s', 'as s', 'ratio', 'kyasm kB', 'as kB', 'mem'))
    for sections in (False, True):
        previous = None
        for lines in sizes:
            name = '%dk%s' % (lines // 1000, ' per function' if sections else '')
            text = compiled_code.generate(1, lines, sections=sections)
            src = os.path.join(work, 'k.s')
            with open(src, 'w') as fh:
                fh.write(text)
            # The long conditional branches kyasm chose, from its listing, written out for GNU as
            # in the file without its section lines.
            long_lines = compiled_code.kyasm_long_lines(src, work)
            gsrc = os.path.join(work, 'g.s')
            plain = text.replace('.text:\tsection\t.text,new\n', '')
            llvm_text, _ = compiled_code.to_llvm(plain, remap(text, long_lines))
            with open(gsrc, 'w') as fh:
                fh.write(llvm_text)
            kt, km = median_of([kyasm, '-si', '-o', os.path.join(work, 'k.o'), src])
            gt, gm = median_of([gas, '-mcpu=cortex-m0', '-mthumb', '-o', os.path.join(work, 'g.o'), gsrc])
            growth = '' if previous is None else '  x%.2f for x%.1f lines' % (kt / previous[0], lines / previous[1])
            print('%-22s %9.3f %9.3f %7.2f %9d %9d %7.2f%s' % (name, kt, gt, kt / gt, km, gm, km / gm, growth))
            previous = (kt, lines)
    shutil.rmtree(work)
    return 0


def remap(text, long_lines):
    """Line numbers of the file with its section lines left out."""
    out = set()
    dropped = 0
    for n, line in enumerate(text.split('\n'), 1):
        if line == '.text:\tsection\t.text,new':
            dropped += 1
        elif n in long_lines:
            out.add(n - dropped)
    return out


if __name__ == '__main__':
    sys.exit(main(sys.argv))
