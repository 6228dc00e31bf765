#!/usr/bin/env python3
"""Runs a test program under wine, as the Windows builds' emulator:

    wine_run.py WINE PROGRAM [ARGUMENT ...]

The program's standard output and standard error are passed on and its
exit code returned. Two ways a run under wine can fail to end:

- A wine process that starts one of the prefix's services (services.exe,
  winedevice.exe, plugplay.exe, ...) hands it its standard output and error,
  and the service keeps them open after the program has exited: whoever
  waits for the end of that output waits for the service. So the program's
  output goes through pipes of this script's own, read as it comes, and the
  run ends when the program has exited and its output is read.
- Now and then a Windows process under wine prints all of its results and
  then never exits. A program that has printed GoogleTest's closing line
  ("[==========] N tests from M test suites ran.") and is still running
  ORVAN_WINE_EXIT_GRACE seconds later (default 60) is ended, with a line
  saying so, and run once more when its results had no failure; the second
  run's exit code counts. Results with a failure end the run with exit code
  1, so that a failure is never turned into a pass by running again. The
  line is also added to the file ORVAN_WINE_RUN_LOG names, if it is set, so
  that a runner that shows only the output of failed tests can show it.
"""
import os
import re
import selectors
import subprocess
import sys
import time

CLOSING = re.compile(rb"^\[==========\] \d+ tests? from \d+ test suites? ran\.")
REPEAT = re.compile(rb"^Repeating all tests")
FAILED = re.compile(rb"^\[  FAILED  \]")


class Watch:
    """Follows the program's standard output, line by line, for GoogleTest's
    closing line and its failures."""

    def __init__(self):
        self.line = b""
        self.closed_at = None
        self.failed = False

    def scan(self, chunk):
        lines = (self.line + chunk).split(b"\n")
        self.line = lines.pop()
        for line in lines:
            if CLOSING.match(line):
                self.closed_at = time.monotonic()
            elif REPEAT.match(line):
                # --gtest_repeat: the closing line of one round is not the end.
                self.closed_at = None
            if FAILED.match(line):
                self.failed = True


def attempt(command, grace):
    """Runs command once: (exit code, None) when it exits by itself, or
    (None, failed) when it was ended after its results."""
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    watch = Watch()
    sinks = {proc.stdout.fileno(): sys.stdout.buffer, proc.stderr.fileno(): sys.stderr.buffer}
    selector = selectors.DefaultSelector()
    for fd in sinks:
        selector.register(fd, selectors.EVENT_READ)

    def forward(timeout):
        """Passes on what the pipes hold, waiting up to timeout for some."""
        for key, _ in selector.select(timeout):
            chunk = os.read(key.fd, 65536)
            if not chunk:
                selector.unregister(key.fd)
                continue
            sinks[key.fd].write(chunk)
            sinks[key.fd].flush()
            if key.fd == proc.stdout.fileno():
                watch.scan(chunk)

    ended = False
    while proc.poll() is None:
        if selector.get_map():
            forward(1)
        else:
            time.sleep(0.1)
        if watch.closed_at is not None and time.monotonic() - watch.closed_at > grace:
            proc.kill()
            proc.wait()
            ended = True
    # What the program wrote before it ended is in the pipes already; what
    # is not there now will not come from it (a service it started may hold
    # the pipes open for as long as it runs).
    while selector.get_map() and selector.select(0):
        forward(0)
    selector.close()
    proc.stdout.close()
    proc.stderr.close()
    if ended:
        return None, watch.failed
    return proc.returncode, None


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: wine_run.py WINE PROGRAM [ARGUMENT ...]\n")
        return 2
    command = sys.argv[1:]
    grace = float(os.environ.get("ORVAN_WINE_EXIT_GRACE", "60"))
    for run in (1, 2):
        code, failed = attempt(command, grace)
        if code is not None:
            return code
        again = run == 1 and not failed
        line = (f"wine_run: {' '.join(command[1:])} printed its results ({'with' if failed else 'without'} "
                f"a failure) and had not exited {grace:g} s later: ended{', running it once more' if again else ''}")
        print(line, flush=True)
        log = os.environ.get("ORVAN_WINE_RUN_LOG")
        if log:
            with open(log, "a") as f:
                f.write(line + "\n")
        if not again:
            break
    return 1


if __name__ == "__main__":
    sys.exit(main())
