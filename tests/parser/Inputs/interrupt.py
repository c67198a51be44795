"""Interrupts a kyparse run and reports what it left behind.

Usage: interrupt.py KYPARSE WORKDIR [options...]

Writes a source whose diagnostics overflow a pipe that is never read, so the run is certainly
still going (blocked on its diagnostic stream) when the interrupt arrives. Prints the exit
status and whether the -o output (out.i) still exists.
"""
import os
import signal
import subprocess
import sys
import time


def main():
    kyparse, workdir, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(workdir, exist_ok=True)
    source = os.path.join(workdir, 'noisy.c')
    with open(source, 'w') as f:
        for i in range(20000):
            f.write('#error message number %d fills the diagnostic pipe\n' % i)
    output = os.path.join(workdir, 'out.i')
    if os.path.exists(output):
        os.remove(output)
    run = subprocess.Popen([kyparse] + options + ['-o', output, source],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.time() + 20
    while not os.path.exists(output) and time.time() < deadline and run.poll() is None:
        time.sleep(0.05)
    print('output created:', os.path.exists(output))
    time.sleep(0.3)
    run.send_signal(signal.SIGINT)
    try:
        status = run.wait(timeout=20)
    except subprocess.TimeoutExpired:
        run.kill()
        status = 'hung'
    run.stderr.close()
    print('status:', status)
    print('output left:', os.path.exists(output))
    return 0


if __name__ == '__main__':
    sys.exit(main())
