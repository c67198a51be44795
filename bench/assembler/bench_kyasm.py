#!/usr/bin/env python3
"""Times kyasm on generated sources of 10k, 100k and 500k lines and reports wall time and peak
memory. The sources look like compiler output: one section instance per function, many
labels and symbols, forward and backward branches, literal loads, data tables and externals, so
symbol lookup, branch sizing, literal pools and relocation streams all grow with the input.

usage: bench_kyasm.py [--one-section] [--instructions] [path/to/kyasm] [line counts...]
Doubling the input should not much more than double the time.

Times are processor time (user + system) of kyasm, the median of three runs: on a shared machine
the wall clock mostly measures the others' load (it made 100k to 500k lines look 1.4 times dearer
per line while the processor time per line stayed flat). With --instructions the instructions
are counted by valgrind's callgrind instead (slow, independent of the load and the caches).

A file of 256 or more `section ...,new` instances is assembled with one more pass 0 (the grouping
rule for the section count reruns it), so the cost per line steps up by about a third between 10k
and 20k lines and stays flat beyond; --one-section keeps all code in one .text to show the growth
without that step.
"""
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile


def generate(lines_wanted, path, one_section=False):
    out = []
    n = 0
    f = 0
    while n < lines_wanted:
        out.append("\tswitch\t.text" if one_section else ".text:\tsection\t.text,new")
        out.append(f"\txdef\tfunc{f}")
        out.append(f"\txref\text{f % 97}")
        out.append(f"func{f}:\tpush\t{{r4-r7,lr}}")
        n += 4
        for b in range(8):
            out.append(f"L{f}_{b}:\tmovs\tr0,#{b}")
            out.append(f"\tldr\tr1,=tab{f}+{b * 4}")
            out.append(f"\tadds\tr0,r0,r1")
            out.append(f"\tcmp\tr0,#{b + 1}")
            out.append(f"\tbne\tL{f}_{(b + 1) % 8}")
            out.append(f"\tbl\text{(f + b) % 97}")
            n += 6
        out.append("\tpop\t{r4-r7,pc}")
        out.append("\tswitch\t.data")
        out.append(f"tab{f}:\tdc.l\tfunc{f},ext{f % 97}+4,{f},L{f}_3")
        out.append(f"\tdc.w\t{f & 0xffff},L{f}_1-L{f}_0")
        out.append(f"\tds.b\t{f % 7 + 1}")
        out.append("\tswitch\t.text")
        n += 6
        f += 1
    with open(path, "w") as fh:
        fh.write("\n".join(out) + "\n")
    return n


def run(kyasm, src):
    """Processor time (user + system) and peak memory (kB) of one run."""
    p = subprocess.run(["/usr/bin/time", "-f", "@@ %U %S %M", kyasm, "-o", src + ".o", src], capture_output=True)
    if p.returncode != 0:
        sys.stderr.write(p.stderr.decode(errors="replace")[:2000])
        raise SystemExit(f"kyasm failed on {src}")
    user, system, rss = p.stderr.decode().rsplit("@@ ", 1)[1].split()
    return float(user) + float(system), int(rss)


def instructions(kyasm, src):
    out = src + ".cg"
    p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, kyasm, "-o", src + ".o", src],
                       capture_output=True, text=True)
    m = re.search(r"refs:\s+([\d,]+)", p.stderr)
    if p.returncode != 0 or not m:
        raise SystemExit("callgrind failed on %s:\n%s" % (src, p.stderr[-2000:]))
    return int(m.group(1).replace(",", ""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    one_section = "--one-section" in args
    count_instructions = "--instructions" in args
    args = [a for a in args if a not in ("--one-section", "--instructions")]
    kyasm = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "kyasm")
    counts = [int(c) for c in args[1:]] or [10_000, 100_000, 500_000]
    unit = "instr/line" if count_instructions else "us/line"
    print(f"{'lines':>8} {'cost':>14} {unit:>10} {'peak MB':>8}")
    previous = None
    with tempfile.TemporaryDirectory() as tmp:
        for count in sorted(counts):
            src = os.path.join(tmp, f"gen{count}.s")
            lines = generate(count, src, one_section)
            if count_instructions:
                cost, peak_kb = instructions(kyasm, src), 0
                per_line = cost / lines
            else:
                runs = [run(kyasm, src) for _ in range(3)]
                cost, peak_kb = statistics.median(r[0] for r in runs), max(r[1] for r in runs)
                per_line = cost / lines * 1e6
            note = ""
            if previous:
                growth = (cost / previous[1]) / (lines / previous[0])
                per_doubling = 2 * growth ** (1 / math.log2(lines / previous[0]))
                note = f"  per line x{growth:.2f} vs {previous[0]} lines, x{per_doubling:.2f} per doubling"
            print(f"{lines:>8} {cost:>14.3f} {per_line:>10.2f} {peak_kb / 1024:>8.1f}{note}")
            previous = (lines, cost)


if __name__ == "__main__":
    main()
