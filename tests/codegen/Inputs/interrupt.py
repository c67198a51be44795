#!/usr/bin/env python3
"""Interrupts kygen in the middle of a unit: it must end with status 2 and leave no output file
(nor a temporary one) behind.

kygen reads its unit from a pipe: opening the pipe for writing returns only once kygen has opened
it for reading, past the installation of its interrupt handler, and the interrupt arrives while
half the unit is still to come. No sleep decides whether the run is still going.

usage: interrupt.py WORKDIR
"""
import os
import signal
import subprocess
import sys


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    lst, unit, fifo, out = (os.path.join(work, n) for n in ('big.lst', 'big.kyi', 'pipe.kyi', 'big.s'))
    with open(lst, 'w') as f:
        f.write('header 0xcb 0x0c 0x00 0xff 0x07\ncstring "kyparse"\ncstring "V"\ncstring "D"\ncstring ""\n')
        for i in range(2000):
            f.write('rec_function {0 0x84 "f%d"} 0x0800 0\nrec_line_range 1 1\nrec_locals_end 0\n'
                    'rec_registers 0x0f 0 0\n' % i)
            for j in range(20):
                f.write('rec_label L%d 0\nrec_asm_text "\\tmovs\\tr0,r0\\n"\n' % (3 + 2 * j))
            f.write('rec_return\nrec_function_end\n')
    subprocess.run(['kydump', '-r', lst, '-o', unit], check=True)
    with open(unit, 'rb') as f:
        data = f.read()
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    p = subprocess.Popen(['kygen', '-o', out, fifo], stderr=subprocess.PIPE)
    try:
        with open(fifo, 'wb') as f:  # the handshake: kygen has the pipe open
            f.write(data[:len(data) // 2])
            f.flush()
            p.send_signal(signal.SIGINT)
            f.write(data[len(data) // 2:])
    except BrokenPipeError:
        pass  # the run ended on the interrupt before reading the rest
    p.wait(timeout=900)
    left = [n for n in os.listdir(work) if n.startswith('big.s')]
    print('status %d, %s' % (p.returncode, 'files left: %s' % left if left else 'nothing left'))


if __name__ == '__main__':
    main()
