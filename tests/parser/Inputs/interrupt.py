"""Interrupts a kyparse run and reports what it left behind.

Usage: interrupt.py KYPARSE WORKDIR [options...]

Writes a source whose diagnostics overflow a pipe that is never read, so the run is certainly
still going (blocked on its diagnostic stream) when the interrupt arrives. Prints whether the
run had reserved its output (the temporary file beside out.i) before the interrupt, the exit
status, and whether the output or its temporary file is left.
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
    def left():
        return [n for n in os.listdir(workdir) if n.startswith('out.i')]
    deadline = time.time() + 900
    while not left() and time.time() < deadline and run.poll() is None:
        time.sleep(0.05)
    print('output created:', bool(left()))
    # The handshake: a diagnostic has arrived, so the run is past its start-up and will block on
    # the pipe again long before its last message.
    run.stderr.readline()
    run.send_signal(signal.SIGINT)
    try:
        status = run.wait(timeout=900)
    except subprocess.TimeoutExpired:
        run.kill()
        status = 'hung'
    run.stderr.close()
    print('status:', status)
    print('output left:', bool(left()))
    return 0


if __name__ == '__main__':
    sys.exit(main())
