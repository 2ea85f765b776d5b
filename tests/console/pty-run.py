#!/usr/bin/env python3
"""Runs a program with a pseudo-terminal as its standard input and output and
standard error into a file of its own, so that what reaches each can be read
apart; types keys when the terminal shows a text.

usage: pty-run.py OUT ERR TIMEOUT [--when TEXT --send KEYS]... -- PROGRAM ARGS...
KEYS may hold escapes (\\x1b). Exits with the program's status, 124 on time-out.
"""
import os
import pty
import select
import subprocess
import sys
import time


def main():
    args = sys.argv[1:]
    out_path, err_path, timeout = args[0], args[1], float(args[2])
    args = args[3:]
    steps = []
    while args and args[0] != "--":
        if args[0] == "--when" and args[2] == "--send":
            steps.append((args[1].encode(), args[3].encode().decode("unicode_escape").encode("latin-1")))
            args = args[4:]
        else:
            sys.exit("pty-run.py: bad arguments")
    command = args[1:]
    master, slave = pty.openpty()
    env = dict(os.environ, TERM="xterm")
    with open(err_path, "wb") as err:
        proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=err, env=env, start_new_session=True)
    os.close(slave)
    seen = b""
    end = time.monotonic() + timeout
    status = None
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.1)
        chunk = b""
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the program closed the terminal's last end
                pass
            seen += chunk
        if steps and steps[0][0] in seen:
            os.write(master, steps.pop(0)[1])
        if proc.poll() is not None and not chunk:
            status = proc.returncode
            break
    if status is None:
        proc.kill()
        proc.wait()
        status = 124
    with open(out_path, "wb") as out:
        out.write(seen)
    sys.exit(status)


main()
