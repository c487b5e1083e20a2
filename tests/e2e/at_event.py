"""Runs a command with the events library preloaded and sends it a signal at
a step of its run: the COUNT-th event whose line matches PATTERN (a regular
expression over "open PATH" or "rename PATH"). Reads every event to the end,
so that the command never waits on them, and prints how the command ended:
"exit N" or "signal N", and "missed" first if the step never came.

    python3 at_event.py LIBRARY SIGNAL PATTERN COUNT [--out FILE] [--hold | --hold-until-sent] -- COMMAND...

With --out, the command's standard output goes to FILE; with --full-pipe, to
a pipe that is already full and that nobody reads. With --hold, the step
that PATTERN matches is held for good (the pattern is then an extended
regular expression that both Python and POSIX read alike): the run can go
no further, so the signal finds it there. With --hold-until-sent, it is
held until the signal has been sent, and then goes on."""
import fcntl
import os
import re
import signal
import subprocess
import sys
import threading


def full_pipe():
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    for size in (4096, 1024, 256, 64, 16, 1):
        try:
            while True:
                os.write(write_end, b"x" * size)
        except BlockingIOError:
            pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end


def main():
    library, name, pattern, count = sys.argv[1:5]
    rest = sys.argv[5:]
    out = None
    keep = None
    hold = until_sent = False
    while rest and rest[0] != "--":
        if rest[0] == "--out":
            out = open(rest[1], "wb")
            rest = rest[2:]
        elif rest[0] == "--hold":
            hold = True
            rest = rest[1:]
        elif rest[0] == "--hold-until-sent":
            hold = until_sent = True
            rest = rest[1:]
        elif rest[0] == "--full-pipe":
            keep, out = full_pipe()
            rest = rest[1:]
        else:
            sys.exit("at_event.py: unknown option " + rest[0])
    command = rest[1:]
    events_read, events_write = os.pipe()
    environment = dict(os.environ)
    preload = environment.get("LD_PRELOAD", "")
    environment["LD_PRELOAD"] = library + (" " + preload if preload else "")
    environment["TILEMAPS_EVENTS_FD"] = str(events_write)
    passed = [events_write]
    if hold:
        environment["TILEMAPS_EVENTS_HOLD"] = pattern
    if until_sent:
        go_read, go_write = os.pipe()
        environment["TILEMAPS_EVENTS_GO_FD"] = str(go_read)
        passed.append(go_read)
    # A sanitizer's runtime would refuse to come after the library.
    environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    child = subprocess.Popen(command, stdout=out, env=environment, pass_fds=passed)
    for end in passed:
        os.close(end)
    matcher = re.compile(pattern)
    state = {"sent": False}
    reached = threading.Event()

    def read_events():
        seen = 0
        with os.fdopen(events_read, "rb") as events:
            for event in events:
                if state["sent"] or not matcher.search(event.decode("utf-8", "replace")):
                    continue
                seen += 1
                if seen == int(count):
                    child.send_signal(getattr(signal, "SIG" + name))
                    state["sent"] = True
                    if until_sent:
                        os.write(go_write, b"g")
                    reached.set()
        reached.set()

    reader = threading.Thread(target=read_events)
    reader.start()
    reached.wait()
    try:
        # Once signalled, the command must end of itself: a run that hangs
        # shows as such.
        code = child.wait(timeout=60 if state["sent"] else None)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        print("hung")
        return
    reader.join()
    if not state["sent"]:
        print("missed")
    print("signal %d" % -code if code < 0 else "exit %d" % code)

main()
