#!/usr/bin/env python3
"""Times kyasm on generated sources of 10k, 100k and 500k lines and reports wall time and peak
memory. The sources look like compiler output: one section instance per function, many
labels and symbols, forward and backward branches, literal loads, data tables and externals, so
symbol lookup, branch sizing, literal pools and relocation streams all grow with the input.

usage: bench_kyasm.py [path/to/kyasm] [line counts...]
Doubling the input should not much more than double the time.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time


def generate(lines_wanted, path):
    out = []
    n = 0
    f = 0
    while n < lines_wanted:
        out.append(f".text:\tsection\t.text,new")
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
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    p = subprocess.run([kyasm, "-o", src + ".o", src], capture_output=True)
    elapsed = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        sys.stderr.write(p.stderr.decode(errors="replace")[:2000])
        raise SystemExit(f"kyasm failed on {src}")
    # ru_maxrss of the children is the largest child so far (kB on Linux).
    return elapsed, after.ru_maxrss, after.ru_utime - before.ru_utime


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    kyasm = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "build", "bin", "kyasm")
    counts = [int(c) for c in sys.argv[2:]] or [10_000, 100_000, 500_000]
    print(f"{'lines':>8} {'seconds':>9} {'us/line':>8} {'peak MB':>8}")
    previous = None
    with tempfile.TemporaryDirectory() as tmp:
        for count in sorted(counts):
            src = os.path.join(tmp, f"gen{count}.s")
            lines = generate(count, src)
            elapsed, peak_kb, _ = run(kyasm, src)
            note = ""
            if previous:
                ratio = (elapsed / previous[1]) / (lines / previous[0])
                note = f"  time/line x{ratio:.2f} vs {previous[0]} lines"
            print(f"{lines:>8} {elapsed:>9.3f} {elapsed / lines * 1e6:>8.2f} {peak_kb / 1024:>8.1f}{note}")
            previous = (lines, elapsed)


if __name__ == "__main__":
    main()
