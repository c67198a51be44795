"""Runs kyasm over a table of malformed sources: each must give a diagnostic on the error stream,
exit with status 1 and leave no object behind; none may crash or hang."""
import os
import subprocess
import sys

kyasm, workdir = sys.argv[1], sys.argv[2]
os.makedirs(workdir, exist_ok=True)

# (name, source bytes, text the diagnostic must contain)
CASES = [
    ("long-line", b"\tdc.b " + b",".join([b"1"] * 400) + b"\n", b"bad comment delimiter"),
    ("long-name", b"x" * 300 + b":\n\txdef " + b"x" * 300 + b"\n", b"symbol name too long"),
    ("long-string", b'\tdc.b "' + b"s" * 300 + b'"\n', b"string constant too long"),
    ("unterminated-string", b'\tdc.b "abc\n', b"bad string constant"),
    ("unterminated-char", b"\tdc.l 'ab\n", b"bad string constant"),
    ("bad-number", b"\tdc.b 12AB\n", b"bad constant"),
    ("bad-hex", b"\tdc.l 0x\n", b"bad constant"),
    ("huge-ds", b"\tswitch .data\n\tds.l 0x40000000\n", b"too large"),
    ("huge-bss", b"\tswitch .bss\n\tds.l 0x7fffffff\n", b"too large"),
    ("negative-ds", b"\tds.b -5\n", b"illegal size"),
    ("zero-ds", b"\tds.l 0\n", b"illegal size"),
    ("huge-dcb", b"\tdcb.l 0x7fffffff,1\n", b"too large"),
    ("huge-org", b"\tswitch .data\n\torg 0xfffffff0\n", b"too large"),
    ("huge-align", b"\tdc.b 1\n\talign 0x40000000\n", b"too large"),
    ("equ-cycle", b"a: equ b\nb: equ a\n\tdc.l a\n", b"recursive definition of symbol b"),
    ("equ-self", b"a: equ a+1\n", b"recursive definition of symbol a"),
    ("lit-cycle", b'a: lit "b"\nb: lit "a"\n\tdc.l a\n', b"too many embedded literals"),
    ("zero-divide", b"\tdc.l 5/0\n", b"zero divide"),
    ("zero-remainder", b"\tdc.l 5%0\n", b"zero divide"),
    ("undefined", b"\tdc.l nowhere\n", b"symbol nowhere not defined"),
    ("multiply-defined", b"a:\na:\n", b"symbol a multiply defined"),
    ("unknown-instruction", b"\tfrobnicate r0\n", b"unknown instruction frobnicate"),
    ("trailing-garbage", b"\tdc.b 1 2\n", b"bad comment delimiter"),
    ("missing-label", b"\tequ 5\n", b"missing label"),
    ("missing-include", b'\tinclude "no-such-file.inc"\n', b"can't open no-such-file.inc"),
    ("include-directory", b'\tinclude "."\n', b"can't open ."),
    ("self-include", b'\tinclude "self-include.s"\n', b"include nesting too deep"),
    ("restore-without-save", b"\trestore\n", b"missing save directive"),
    ("org-backwards", b"\tds.b 8\n\torg 4\n", b"cannot move back current pc"),
    ("bad-section-attribute", b"s1: section .nowhere\n", b"unknown attribute .nowhere"),
    ("switch-unknown", b"\tswitch .nowhere\n", b"symbol .nowhere not defined"),
    ("section-twice", b".text: section\n", b"symbol .text multiply defined"),
    ("relocatable-ds", b"l:\n\tds.b l\n", b"relocatable expression not allowed"),
    ("relocatable-set", b"l:\ns: set l\n", b"relocatable expression not allowed"),
    ("bad-base", b"\tbase 7\n", b"invalid base"),
    ("bad-bit", b"b: equ 4:9\n", b"invalid bit number"),
    ("fail", b'\tfail "stop here"\n', b"stop here"),
    ("fail-number", b"\tfail 42\n", b"fail 42"),
    ("nul-and-binary", bytes(range(256)) * 8, b"#error"),
    ("cr-only", b"\tdc.b 1\r\tdc.b 2 3\r", b"bad comment delimiter"),
    # A relocation record holds a two-byte symbol index: the 65536th public symbol cannot be named.
    ("too-many-publics", b"".join(b"\txref e%d\n\tdc.l e%d\n" % (i, i) for i in range(65540)),
     b"too many public symbols"),
]

failures = 0
for name, source, expected in CASES:
    src = os.path.join(workdir, name + ".s")
    obj = os.path.join(workdir, name + ".o")
    with open(src, "wb") as f:
        f.write(source)
    if os.path.exists(obj):
        os.remove(obj)
    try:
        p = subprocess.run([kyasm, src], cwd=workdir, capture_output=True, timeout=900)
    except subprocess.TimeoutExpired:
        print(f"{name}: hangs")
        failures += 1
        continue
    problems = []
    if p.returncode != 1:
        problems.append(f"exit status {p.returncode}")
    if expected not in p.stderr:
        problems.append(f"no '{expected.decode()}' in: {p.stderr.decode(errors='replace')[:300]}")
    if os.path.exists(obj):
        problems.append("object written")
    if b"Sanitizer" in p.stderr or b"runtime error" in p.stderr:
        problems.append("sanitizer report")
    for problem in problems:
        print(f"{name}: {problem}")
    failures += bool(problems)
print(f"{len(CASES) - failures} of {len(CASES)} malformed sources rejected cleanly")
sys.exit(1 if failures else 0)
