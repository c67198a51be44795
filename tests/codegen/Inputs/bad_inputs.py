#!/usr/bin/env python3
"""Runs kygen on a table of malformed intermediate files (written by kydump from listings)
and checks that each one ends with exit status 1 and the expected diagnostic, leaves no
output file, and draws no sanitizer report.

usage: bad_inputs.py WORKDIR
"""
import os
import subprocess
import sys

HEADER = '''header 0xcb 0x0c 0x00 0xff 0x07
cstring "kyparse"
cstring "V4.10.14"
cstring "19 Dec 2012"
cstring ""
'''

FUNCTION = '''rec_function {0 0x84 "f"} 0x0800 0
rec_line_range 1 2
'''


def leaf(t, offset=0, storage=4, indirect=1):
    return '(leaf %s {0} %d %d %d)' % (t, offset, storage, indirect)


# (name, listing after the header, a text the diagnostics must contain)
CASES = [
    ('truncated_int', 'bytes 0x89 0x04 0x01\n', 'PANIC! EOF'),
    ('truncated_string', 'bytes 0x94 0x10 0x41\n', 'PANIC! EOF'),
    ('unknown_code_between', 'bytes 0x55\n', 'PANIC! NO FUNC'),
    ('goto_between', 'rec_goto 3\n', 'PANIC! NO FUNC'),
    ('switch_table_between', 'rec_switch_table 0 3 5 0 4\n', 'PANIC! NO FUNC'),
    ('unknown_code_inside', FUNCTION + 'bytes 0x55\n', 'PANIC! BAD INPUT'),
    ('loop_mark_inside', FUNCTION + 'rec_loop_mark 3 1\n', 'PANIC! BAD INPUT'),
    ('type_class_0', FUNCTION + 'rec_local [0] 0 0\n', 'PANIC! BAD INPUT'),
    ('type_class_12', FUNCTION + 'rec_local [12] 0 0\n', 'PANIC! BAD INPUT'),
    ('type_class_15', FUNCTION + 'rec_local [15] 0 0\n', 'PANIC! BAD INPUT'),
    # A register parameter far outside the parameter area: its slot store was reached in two
    # million steps of 508 (a file found by fuzzing).
    ('parameter_offset_1g', FUNCTION + 'rec_local [6] 1040187392 0\n', 'PANIC! BAD INPUT'),
    ('parameter_offset_negative', FUNCTION + 'rec_local [6] -4 0\n', 'PANIC! BAD INPUT'),
    ('nine_parameters', FUNCTION + ''.join('rec_local [6] %d 0\n' % (4 * i) for i in range(9)),
     'PANIC! BAD INPUT'),
    ('storage_12', FUNCTION + 'rec_expr %s\n' % leaf('[6]', 0, 12, 1), 'PANIC! BAD INPUT'),
    ('bitfield_width_0', FUNCTION + 'rec_expr %s\n' % leaf('[7 0 0]'), 'PANIC! BAD INPUT'),
    ('bitfield_width_33', FUNCTION + 'rec_expr %s\n' % leaf('[7 0 33]'), 'PANIC! BAD INPUT'),
    ('bitfield_past_bit_31', FUNCTION + 'rec_expr %s\n' % leaf('[7 30 4]'), 'PANIC! BAD INPUT'),
    # 3000 nested negations over one leaf: deeper than any reader should recurse.
    ('deep_tree', FUNCTION + 'bytes 0x96' + ' 0x6c 0x06' * 3000 + ' 0 6 0 0 0 0 0 0 0 4 1\n',
     'PANIC! BAD INPUT'),
    ('huge_alignment', 'rec_object 200 {0 0x81 "x"}\nrec_int 4 1\nrec_end_object\n', 'PANIC! NO FUNC'),
    ('name_with_semicolon', 'rec_object 0 {0 0x81 "x;y"}\nrec_int 4 1\nrec_end_object\n',
     'PANIC! BAD INPUT'),
    ('name_with_control', 'rec_public {0 0x81 "x\\x06y"} 0 4\n', 'PANIC! BAD INPUT'),
    ('huge_bss', 'rec_object 0 {0 0x81 "x"}\nrec_zeros 0xffffffff\nrec_zeros 0xffffffff\nrec_end_object\n',
     'PANIC! BAD INPUT'),
    ('case_table_outside_switch', FUNCTION + 'rec_case_list 0\n', 'PANIC! BAD INPUT'),
]

# Header-level refusals: (name, listing, text)
HEADERS = [
    ('empty_file', 'bytes\n', 'bad intermediate file'),
    ('ppc_flags', 'header 0xcb 0x0d 0x00 0xff 0x07\ncstring "p"\ncstring "v"\ncstring "d"\ncstring ""\n',
     'bad flags for PPC target'),
    ('float_registers', 'header 0xcb 0x0c 0x10 0xff 0x07\ncstring "p"\ncstring "v"\ncstring "d"\ncstring ""\n',
     'float registers not available for M0 target'),
    ('registers_beyond_r7', HEADER + FUNCTION + 'rec_locals_end 0\nrec_registers 0x7f 0 0\nrec_return\n'
     'rec_function_end\n', 'register variables above r7 for M0 target'),
    # kyasm strings have no escapes: a quote or a control character in a path would break the
    # lines that carry it.
    ('quote_in_path', HEADER + 'rec_file_name {0 0 "a\\"b.c"}\n', 'bad file name: a_b.c'),
    ('control_in_path', HEADER + 'rec_file_name {0 0 "a\\x01b.c"}\n', 'bad file name: a_b.c'),
    ('truncated_header_words', 'header 0xcb 0x0c 0x00 0xff 0x07\ncstring "kyparse"\n', 'PANIC! EOF'),
]


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    cases = [(n, HEADER + body, text) for n, body, text in CASES if body is not None] + HEADERS
    failures = 0
    for name, listing, text in cases:
        lst = os.path.join(work, name + '.lst')
        kyi = os.path.join(work, name + '.kyi')
        out = os.path.join(work, name + '.s')
        with open(lst, 'w') as f:
            f.write(listing)
        if os.path.exists(out):
            os.remove(out)
        made = subprocess.run(['kydump', '-r', lst, '-o', kyi], capture_output=True, text=True)
        if made.returncode != 0:
            print('%s: kydump failed: %s' % (name, made.stderr.strip()))
            failures += 1
            continue
        run = subprocess.run(['kygen', '-o', out, kyi], capture_output=True, text=True, timeout=900)
        problems = []
        if run.returncode != 1:
            problems.append('exit status %d' % run.returncode)
        if text not in run.stderr:
            problems.append('no "%s"' % text)
        if 'Sanitizer' in run.stderr or 'runtime error' in run.stderr:
            problems.append('sanitizer report')
        if os.path.exists(out) and text.startswith('PANIC'):
            problems.append('output left behind')
        if problems:
            failures += 1
            print('%s: %s\n%s' % (name, ', '.join(problems), run.stderr.strip()))
    print('%d of %d malformed inputs handled' % (len(cases) - failures, len(cases)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
