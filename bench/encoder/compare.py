#!/usr/bin/env python3
"""Paired runs (A B A B ...) of the program's encoder and the FFmpeg command-line tool on the
same input with the same option text; prints medians of wall time and peak memory and the
ratios. The tool is a yardstick only.

    bench/encoder/compare.py --bench build/release/bin/bench_encoder [--runs 5] [--seconds 20]
"""
import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd):
    """Wall seconds and peak resident MiB of one child."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {shlex.join(cmd)}\n{err[-2000:]}")
    return wall, usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True, help="path of bench_encoder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--size", default="1920x1080")
    args = parser.parse_args()

    if not shutil.which("ffmpeg"):
        subprocess.run(["apt-get", "install", "-y", "ffmpeg"], check=True)

    work = tempfile.mkdtemp(prefix="encoder-bench-")
    source = os.path.join(work, "source.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size={args.size}:rate=30:duration={args.seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={args.seconds}",
                    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", source],
                   check=True)

    cases = [
        # name, output suffix, option text, hook, the tool's extra options
        ("mp4-libx264", ".mp4", "-c:v libx264 -b:a 128k", False, []),
        ("avi-mpeg4", ".avi", "-b:v 4000k -b:a 128k", False, []),
        ("mp4-libx264-hook", ".mp4", "-c:v libx264 -b:a 128k", True, []),
    ]
    print(f"{'case':<20} {'ours s':>8} {'tool s':>8} {'ratio':>6} {'ours MiB':>9} "
          f"{'tool MiB':>9} {'diff MiB':>9}")
    for name, suffix, text, hook, extra in cases:
        ours_t, tool_t, ours_m, tool_m = [], [], [], []
        out_a = os.path.join(work, "a" + suffix)
        out_b = os.path.join(work, "b" + suffix)
        ours = [args.bench, source, out_a, text] + (["--hook"] if hook else [])
        tool = ["ffmpeg", "-v", "error", "-y", "-i", source] + shlex.split(text) + extra + [out_b]
        for _ in range(args.runs):
            t, m = run(ours)
            ours_t.append(t)
            ours_m.append(m)
            t, m = run(tool)
            tool_t.append(t)
            tool_m.append(m)
        mo, mt = statistics.median(ours_t), statistics.median(tool_t)
        po, pt = statistics.median(ours_m), statistics.median(tool_m)
        print(f"{name:<20} {mo:8.2f} {mt:8.2f} {mo / mt:6.3f} {po:9.1f} {pt:9.1f} {po - pt:9.1f}",
              flush=True)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
