#!/usr/bin/env python3
"""SIGKILL the real station at random moments of an acquisition that writes a backup every
cycle, then check that every file under a backup name is a whole spectrum file.

    tests/bench/long_runs/station_backup_kill.py build/app/kavro [KILLS]

Runs the headless station on its simulated controller (16 times the instrument's pace) with
settings and folders of its own under a temporary directory; starts the acquisition through the
console, as a remote user would. Exit status 1 when any backup file is cut or unreadable.
"""
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

CHANNELS = 1024
NAME = re.compile(r"^BCK(\d+) *\.DAT$")


def settings(template, backups):
    """The station's own first settings with backups on at every cycle."""
    changed = {"closed_ok": "1", "back_enable": "1", "backup_dir": backups,
               "backup_extension": "BCK", "backup_step": "1", "clean_back_anytime": "0"}
    lines = []
    for line in template.splitlines():
        key = line.split("=", 1)[0]
        lines.append(f"{key}={changed[key]}" if key in changed else line)
    return "\n".join(lines) + "\n"


def console(port, lines):
    deadline = time.time() + 10
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=2)
            break
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.1)
    time.sleep(1.2)  # the greeting
    for line in lines:
        s.sendall(line.encode() + b"\r\n")
        time.sleep(0.3)
    return s


def check(backups):
    """Names of the backup files, each checked whole; raises on a cut one."""
    names = set()
    for name in os.listdir(backups):
        m = NAME.match(name)
        if not m:
            if not name.endswith(".tmp"):
                raise SystemExit(f"stray file {name}")
            continue
        data = open(os.path.join(backups, name), "rb").read()
        lines = data.split(b"\r\n")
        if not data.endswith(b"\r\n"):
            raise SystemExit(f"{name}: does not end with a whole line")
        scan = [l for l in lines if l.startswith(b"Scan number:")]
        if not scan or int(scan[0].split(b":")[1]) != int(m.group(1)):
            raise SystemExit(f"{name}: scan number {scan} does not match its name")
        counts = [l for l in lines[12:] if l.strip()]
        if len(counts) != CHANNELS or not all(l.strip().isdigit() for l in counts):
            raise SystemExit(f"{name}: {len(counts)} count lines instead of {CHANNELS}")
        names.add(name)
    return names


def main():
    station = sys.argv[1]
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    root = tempfile.mkdtemp(prefix="kavro-kill-")
    folder, backups, config = (os.path.join(root, d) for d in ("base", "backup", "settings"))
    for d in (folder, backups, config):
        os.makedirs(d)
    port = 4700 + random.randrange(200)
    command = [station, "--headless", "--simulate=--time-scale 16", "--settings-dir", config,
               "--base-dir", folder, "--console-port", str(port)]
    first = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    console(port, []).close()  # it has written its settings by the time it answers
    first.send_signal(signal.SIGINT)
    first.wait()
    template = open(os.path.join(config, "kavro.ini")).read()
    seen = set()
    written = 0
    for k in range(kills):
        with open(os.path.join(config, "kavro.ini"), "w") as f:
            f.write(settings(template, backups))
        p = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s = console(port, ["override", "start 0"])
        # The simulated line needs about 2 s to be found; then a backup per 32 ms cycle.
        time.sleep(random.uniform(2.0, 5.0))
        os.kill(p.pid, signal.SIGKILL)
        p.wait()
        s.close()
        names = check(backups)
        lost = seen - names
        if lost:
            raise SystemExit(f"kill {k}: backups lost: {sorted(lost)}")
        written = max(written, len(names))
        seen = names
        temporaries = [n for n in os.listdir(backups) if n.endswith(".tmp")]
        print(f"kill {k + 1}: {len(names)} backup files whole, {len(temporaries)} cut writes "
              f"left as temporary files")
        for t in temporaries:
            os.remove(os.path.join(backups, t))
    print(f"{kills} kills: every backup file whole; up to {written} backups of one run")


if __name__ == "__main__":
    main()
