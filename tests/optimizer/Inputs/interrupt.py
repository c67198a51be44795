#!/usr/bin/env python3
"""Interrupts kyopt while it reads its input from a pipe: opening the pipe for writing returns
only once kyopt has opened it for reading, past the installation of its interrupt handler, so
no sleep is needed. Expects status 2 and no output file."""
import os
import signal
import subprocess
import sys

work = sys.argv[1]
fifo = os.path.join(work, 'in.s')
out = os.path.join(work, 'out.s')
os.mkfifo(fifo)
p = subprocess.Popen(['kyopt', '-o', out, fifo])
with open(fifo, 'w') as f:  # the handshake: kyopt has the pipe open
    f.write('; C Compiler for Cortex-M0 (TAVLIN Software)\n_f:\nFL:\n')
    f.flush()
    p.send_signal(signal.SIGINT)
    status = p.wait(timeout=900)
print('status', status)
print('output', 'left' if os.path.exists(out) else 'none')
leftovers = [n for n in os.listdir(work) if n.startswith('out.s')]
print('temporary files', len(leftovers))
