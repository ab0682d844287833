#!/usr/bin/env python3
"""The preview player on a 1080p30 H.264 clip with sound and key pictures every 10 s, with
three moving text layers, a moving 400 x 200 logo with alpha and two effects (brightness,
blur 1), as a user previews a watermark:

    bench/player/measure.py --bin build/release/bin [--seconds 60] [--seeks 10]

Prints what bench_player measured (pictures shown and dropped, CPU use, the event loop's
longest gap, picture time against the clock, memory, seek times) and the machine's load.
Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise; it consumes samples
at the real rate, so the sound clock is the master as on a desktop.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "batch"))
from compare import logo_layer, moving_layer  # noqa: E402


def make_clip(path, seconds):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size=1920x1080:rate=30:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                    "-c:v", "libx264", "-preset", "veryfast", "-g", "300", "-keyint_min", "300",
                    "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path],
                   check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--seeks", type=int, default=10)
    parser.add_argument("--keep", help="folder for the clip, kept between runs")
    args = parser.parse_args()
    if not shutil.which("ffmpeg"):
        subprocess.run(["apt-get", "install", "-y", "ffmpeg"], check=True)
    work = args.keep or tempfile.mkdtemp(prefix="orvanel-player-")
    os.makedirs(work, exist_ok=True)
    clip = os.path.join(work, f"clip1080-{args.seconds}.mp4")
    if not os.path.exists(clip):
        make_clip(clip, args.seconds)
    logo = os.path.join(work, "logo.png")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=0xFF8000@0.7:size=400x200,format=rgba", "-frames:v", "1", logo],
                   check=True)
    template = os.path.join(work, "preview.json")
    secs = args.seconds
    with open(template, "w", encoding="utf-8") as f:
        json.dump({"version": 1,
                   "layers": [moving_layer(5, 30, secs), moving_layer(40, 60, secs),
                              moving_layer(70, 90, secs), logo_layer(logo, secs)],
                   "effects": {"Brightness": 20, "Blur": 1}}, f)
    env = dict(os.environ)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    print(f"load before: {os.getloadavg()[0]:.2f} (1 min), {os.cpu_count()} cores")
    subprocess.run([os.path.join(args.bin, "bench_player"), clip, template, str(secs + 2),
                    str(args.seeks)], env=env, check=True)
    print(f"load after: {os.getloadavg()[0]:.2f} (1 min)")


if __name__ == "__main__":
    main()
