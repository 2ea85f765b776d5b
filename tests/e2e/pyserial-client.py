#!/usr/bin/env python3
"""An independent RFC 2217 client (python3-serial) in front of kelvora-loader-sim.

usage: pyserial-client.py URL LINK

Connects to the emulator's server at URL (rfc2217://127.0.0.1:PORT), sets
the line and reads the modem lines that the server tells, then relays bytes
between the server and a pseudo-terminal linked as LINK, on which the program
updates the device. The server's line follows the pseudo-terminal's speed, as
a USB-serial bridge would follow the program's settings. Runs until SIGTERM;
prints what it saw, one line each: "modem: ...", "speed: ...", "relayed: ...".
Exit status 0, or 1 with the reason when the server did not answer as one.
"""

import os
import select
import signal
import sys
import termios
import tty

try:
    import serial
    import serial.rfc2217  # noqa: F401  (the URL handler)
except ImportError:
    print("SKIP: python3-serial (pyserial) is not installed", file=sys.stderr)
    sys.exit(77)

SPEEDS = {getattr(termios, "B%d" % n): n for n in (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}


def say(line):
    print(line, flush=True)


def fail(why):
    say("FAIL: " + why)
    sys.exit(1)


def main():
    url, link = sys.argv[1], sys.argv[2]
    try:
        port = serial.serial_for_url(url, baudrate=9600, bytesize=8, parity="N", stopbits=1, timeout=0)
    except serial.SerialException as error:
        fail("the server refused what a client asks for: %s" % error)
    # Settings after the opening: each one a command of its own that the
    # server answers.
    port.parity = "E"
    port.stopbits = 2
    port.parity = "N"
    port.stopbits = 1
    try:
        lines = {"CTS": port.cts, "DSR": port.dsr, "CD": port.cd, "RI": port.ri}
    except serial.SerialException as error:
        fail("the modem lines: %s" % error)
    say("modem: " + " ".join("%s=%d" % (name, on) for name, on in lines.items()))

    master, slave = os.openpty()
    tty.setraw(master)
    settings = termios.tcgetattr(master)
    settings[4] = settings[5] = termios.B9600  # as the server's line starts
    termios.tcsetattr(master, termios.TCSANOW, settings)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    # The program opens the port alone: one more holder makes it busy. Its
    # settings are seen from this end (Linux gives a pseudo-terminal one).
    os.close(slave)

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    speed = 9600
    speeds = [speed]
    to_server = from_server = 0
    while not stop:
        try:
            wanted = SPEEDS.get(termios.tcgetattr(master)[5], speed)
        except termios.error:
            wanted = speed
        if wanted != speed:
            speed = wanted
            port.baudrate = speed
            speeds.append(speed)
        try:
            readable, _, _ = select.select([master], [], [], 0.005)
        except InterruptedError:
            continue
        if readable:
            try:
                data = os.read(master, 4096)
            except OSError:
                # No one has the port open (before the program, between
                # its openings): nothing to relay for a moment.
                data = b""
                select.select([], [], [], 0.01)
            if data:
                port.write(data)
                to_server += len(data)
        data = port.read(port.in_waiting or 0) if port.in_waiting else b""
        if data:
            os.write(master, data)
            from_server += len(data)
    say("speed: " + " ".join(str(s) for s in speeds))
    say("relayed: %d byte(s) to the server, %d from it" % (to_server, from_server))
    port.close()
    os.unlink(link)


if __name__ == "__main__":
    main()
