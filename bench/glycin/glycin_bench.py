#!/usr/bin/python3
"""glycin's first frame of a .422 beside the same picture as a JPEG of
quality 90, through glycin's own API (gir1.2-gly-1) with its bubblewrap
sandbox, in a Debian 13 system with glycin and this project's loader
(glycin_bench.sh sets it up). Each pair runs interleaved, round after
round, the first round a warm-up; per load it prints

  @@BENCH KIND TAG ROUND SECONDS LOADER-PEAK-BYTES FRAME-BYTES

with the time from glycin's Loader to the frame's bytes in this process,
the peak resident memory (VmHWM) of the loader process that gave it, read
while the image lives, and the R'G'B' frame's size.

  glycin_bench.py ROUNDS TAG:FILE.422:FILE.jpg...
"""
import os
import sys
import time

import gi

gi.require_version('Gly', '1')
from gi.repository import Gio, Gly  # noqa: E402


def descendants(pid):
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def loader_peak(before):
    """VmHWM in bytes of the glycin loader this process started since
    `before` (the descendants then)."""
    for pid in set(descendants(os.getpid())) - before:
        try:
            with open('/proc/%d/comm' % pid) as comm:
                if not comm.read().startswith('glycin-'):
                    continue
            with open('/proc/%d/status' % pid) as status:
                for line in status:
                    if line.startswith('VmHWM:'):
                        return int(line.split()[1]) * 1024
        except OSError:
            pass
    return 0


def first_frame(path):
    before = set(descendants(os.getpid()))
    start = time.monotonic()
    loader = Gly.Loader.new(Gio.File.new_for_path(path))
    loader.set_sandbox_selector(Gly.SandboxSelector.BWRAP)
    image = loader.load()
    frame = image.next_frame()
    frame.get_buf_bytes()
    seconds = time.monotonic() - start
    peak = loader_peak(before)
    size = frame.get_height() * frame.get_width() * 3
    del frame, image, loader
    return seconds, peak, size


def main():
    rounds = int(sys.argv[1])
    cases = [arg.split(':') for arg in sys.argv[2:]]
    for round_number in range(rounds + 1):
        for tag, raw, jpeg in cases:
            for kind, path in (('422', raw), ('jpeg', jpeg)):
                seconds, peak, size = first_frame(path)
                if round_number > 0:
                    print('@@BENCH %s %s %d %.4f %d %d' % (kind, tag, round_number, seconds, peak, size),
                          flush=True)


if __name__ == '__main__':
    main()
