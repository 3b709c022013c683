#!/usr/bin/python3
"""Time from process start to the first painted window, read off the X screen.

  first_paint.py RUNS X,Y,W,H NAME[@X,Y,W,H]=REFERENCE_PNG=COMMAND... ...

For each program (NAME, the picture of its settled window, the command that starts
it; the rectangle after NAME where its window is not the one given for all) and each
of RUNS rounds, in turn: start the command, photograph the rectangle
until it shows the reference (e2e/screen.py's comparison, masked where the picture
animates), note the time since the start, end the process and wait for it. Prints one
line per program: NAME and the times in milliseconds, in order.
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import screen  # noqa: E402

TIMEOUT_S = 60


def first_paint(command, rect, reference):
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            if reference.score(screen.grab(rect)) >= screen.MATCH:
                return (time.monotonic() - start) * 1000.0
            if time.monotonic() - start > TIMEOUT_S:
                raise SystemExit("first_paint.py: %s showed no painted window in %d s" % (command[-1], TIMEOUT_S))
            if process.poll() is not None:
                raise SystemExit("first_paint.py: %s ended early" % command[-1])
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
        process.wait()


def main(argv):
    runs = int(argv[1])
    rect = screen.rect(argv[2])
    programs = []
    for program in argv[3:]:
        name, reference, command = program.split("=", 2)
        name, _, own = name.partition("@")
        programs.append((name, screen.rect(own) if own else rect, screen.Reference("it=" + reference),
                         command.split("\x1f")))
    times = {name: [] for name, _, _, _ in programs}
    for _ in range(runs):
        for name, where, reference, command in programs:
            times[name].append(first_paint(command, where, reference))
            time.sleep(0.5)  # the window is gone and the session is idle again
    for name, _, _, _ in programs:
        print(name, " ".join("%.0f" % t for t in times[name]))


if __name__ == "__main__":
    main(sys.argv)
