#!/usr/bin/env python3
"""Interrupts kygen in the middle of a large unit: it must end with status 2 and leave no
output file (nor a temporary one) behind.

usage: interrupt.py WORKDIR
"""
import os
import signal
import subprocess
import sys
import time


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    lst, kyi, out = (os.path.join(work, n) for n in ('big.lst', 'big.kyi', 'big.s'))
    with open(lst, 'w') as f:
        f.write('header 0xcb 0x0c 0x00 0xff 0x07\ncstring "kyparse"\ncstring "V"\ncstring "D"\ncstring ""\n')
        for i in range(20000):
            f.write('rec_function {0 0x84 "f%d"} 0x0800 0\nrec_line_range 1 1\nrec_locals_end 0\n'
                    'rec_registers 0x0f 0 0\n' % i)
            for j in range(20):
                f.write('rec_label L%d 0\nrec_asm_text "\\tmovs\\tr0,r0\\n"\n' % (3 + 2 * j))
            f.write('rec_return\nrec_function_end\n')
    subprocess.run(['kydump', '-r', lst, '-o', kyi], check=True)
    start = time.time()
    subprocess.run(['kygen', '-o', out, kyi], check=True)
    whole = time.time() - start
    os.remove(out)
    p = subprocess.Popen(['kygen', '-o', out, kyi], stderr=subprocess.PIPE)
    time.sleep(whole / 4)
    p.send_signal(signal.SIGINT)
    p.wait()
    left = [n for n in os.listdir(work) if n.startswith('big.s')]
    print('status %d, %s' % (p.returncode, 'files left: %s' % left if left else 'nothing left'))


if __name__ == '__main__':
    main()
