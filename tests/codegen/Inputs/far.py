#!/usr/bin/env python3
"""Writes the listing of a unit whose functions are longer than a branch can reach:
usage: far.py LINES  (the number of filler instructions in each function)."""
import sys

lines = int(sys.argv[1])
print('''header 0xcb 0x0c 0x00 0xff 0x07
cstring "kyparse"
cstring "V4.10.14"
cstring "19 Dec 2012"
cstring ""
rec_file_name {0 0 "far.c"}''')
# L: <filler>; if (c) goto L;  -- a leaf whose backward branch is out of reach.
print('''rec_function {0 0x84 "loop"} 0x0800 0
rec_line_range 1 1
rec_locals_end 0
rec_registers 0x0e 0 0
rec_label L3 1 1''')
for _ in range(lines):
    print('rec_asm_text "\\tmovs\\tr1,r1\\n"')
print('''rec_jump_eq L5 (leaf [6] {0} 0 5 0) (leaf [6] {0} 0 0 0)
rec_goto L3
rec_label L5 0
rec_return
rec_function_end''')
# A forward goto over the filler.
print('''rec_function {0 0x84 "skip"} 0x0800 0
rec_line_range 2 2
rec_locals_end 0
rec_registers 0x0e 0 0
rec_jump_eq L7 (leaf [6] {0} 0 5 0) (leaf [6] {0} 0 0 0)''')
for _ in range(lines):
    print('rec_asm_text "\\tmovs\\tr1,r1\\n"')
print('''rec_label L7 2 1
rec_return
rec_function_end''')
# No branch at all, but long enough that kyopt's pools could push a branch it adds out of
# reach: lr is saved all the same.
print('''rec_function {0 0x84 "straight"} 0x0800 0
rec_line_range 3 3
rec_locals_end 0
rec_registers 0x0f 0 0''')
for _ in range(lines):
    print('rec_asm_text "\\tmovs\\tr1,r1\\n"')
print('''rec_return
rec_function_end''')
