#!/usr/bin/env python3
"""Whole batches through `orvanel-cli run`, timed against the FFmpeg command-line tool on the
same machine in paired rounds (every case once per round, rounds repeated); prints medians of
wall time, CPU time and peak memory, and the ratios to the tool without any watermark. The
tool is a yardstick only.

    bench/batch/compare.py --cli build/release/bin/orvanel-cli [--runs 3] [--seconds 20]

Cases, on a 1080p30 H.264 clip with sound, converted to MP4 with the option text the program
builds for it:
  tool            the tool with the same option text and no watermark (the physical limit)
  one layer       one text layer with a shadow, moved across the frame by keys
  three layers    three such layers
  text + logo     one such text layer and a 400 x 200 PNG logo with alpha moved by keys
  still logo      the logo alone, standing still
  tiled logo      the logo tiled over the whole frame and turned by 30 degrees
  tool, drawn     the tool drawing a text and a moving logo in BGRA, for comparison
  tool, overlay   the tool drawing the logo alone with its overlay filter in BGRA
Then the peak memory of a 20-file batch against a 2-file batch of short clips.
`--cases` picks cases by name (the tool's own case always runs, as the yardstick).
"""
import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FONT = "DejaVu Sans"
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def run(cmd, env=None):
    """Wall seconds, CPU seconds and peak resident MiB of one child."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {shlex.join(cmd)}\n{err[-2000:]}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def moving_layer(y_from, y_to, seconds):
    return {
        "kind": "text",
        "lines": ["\u00a9 Orvanel benchmark"],
        "settings": {"PosX": 5, "PosY": y_from, "FontName": FONT, "FontSize": 64,
                     "Color": "#FFFFFF", "Shadow": True, "ShadowOffset": 3},
        "keys": [{"KeyTime": 0, "PosX": 5, "PosY": y_from},
                 {"KeyTime": seconds * 1000000, "PosX": 60, "PosY": y_to}],
    }


def logo_layer(logo, seconds, moving=True, **extra):
    layer = {"kind": "image", "file": logo,
             "settings": dict({"PosX": 70, "PosY": 10, "Opacity": 255}, **extra)}
    if moving:
        layer["keys"] = [{"KeyTime": 0, "PosX": 70, "PosY": 10},
                         {"KeyTime": seconds * 1000000, "PosX": 5, "PosY": 70}]
    return layer


def template(path, layers, out_dir):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"version": 1, "layers": layers,
                   "output": {"ComboBox_format": ".mp4", "RadioButton2": True,
                              "Edit1": out_dir}}, f)
    return path


def clear(folder):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))


def make_clip(path, size, seconds):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size={size}:rate=30:duration={seconds}",
                    "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path],
                   check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True, help="path of orvanel-cli (a Release build)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--skip-memory", action="store_true")
    parser.add_argument("--cases", help="case names separated by semicolons, run besides the tool")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)

    if not shutil.which("ffmpeg"):
        subprocess.run(["apt-get", "install", "-y", "ffmpeg"], check=True)

    work = tempfile.mkdtemp(prefix="batch-bench-")
    out = os.path.join(work, "out")
    os.mkdir(out)
    env = dict(os.environ)
    # Settings and folders of a user of its own, so that nothing of the real user's is touched.
    env["ORVANEL_DOCUMENTS_DIR"] = os.path.join(work, "documents")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env["XDG_RUNTIME_DIR"] = runtime

    source = os.path.join(work, "source.mp4")
    make_clip(source, args.size, args.seconds)
    one = template(os.path.join(work, "one.json"), [moving_layer(20, 85, args.seconds)], out)
    three = template(os.path.join(work, "three.json"),
                     [moving_layer(a, b, args.seconds) for a, b in ((20, 85), (45, 60), (70, 30))],
                     out)

    built = subprocess.run([cli, "options", one, source], env=env, check=True,
                           capture_output=True, text=True).stdout.strip().split("\t", 1)
    option_text = built[1] if len(built) == 2 else ""
    print(f"option text: {option_text.strip()}")

    logo = os.path.join(work, "logo.png")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=0xFF8000@0.7:size=400x200,format=rgba", "-frames:v", "1", logo],
                   check=True)
    secs = args.seconds
    text_logo = template(os.path.join(work, "text_logo.json"),
                         [logo_layer(logo, secs), moving_layer(20, 85, secs)], out)
    still_logo = template(os.path.join(work, "still_logo.json"),
                          [logo_layer(logo, secs, moving=False)], out)
    tiled_logo = template(os.path.join(work, "tiled_logo.json"),
                          [logo_layer(logo, secs, moving=False, Tiled=True, TileGap=40,
                                      Rotation=30, Opacity=120)], out)
    drawn = ("[0:v]format=bgra,drawtext=fontfile=" + FONT_FILE +
             ":text='Orvanel benchmark':fontsize=64:fontcolor=white:shadowx=3:shadowy=3"
             f":x='w*(0.05+0.55*t/{secs})':y='h*(0.2+0.65*t/{secs})'[a];"
             f"[a][1:v]overlay=x='(W-w)*t/{secs}':y=100:format=rgb,format=yuv420p[v]")
    overlay = (f"[0:v]format=bgra[a];[a][1:v]overlay=x='W*(0.70-0.65*t/{secs})'"
               f":y='H*(0.10+0.60*t/{secs})':format=rgb,format=yuv420p[v]")
    tool_out = os.path.join(out, "tool.mp4")

    def tool_with(graph):
        return (["ffmpeg", "-v", "error", "-y", "-i", source, "-loop", "1", "-i", logo,
                 "-filter_complex", graph, "-map", "[v]", "-map", "0:a", "-shortest"] +
                shlex.split(option_text) + [tool_out])

    cases = [
        ("tool", ["ffmpeg", "-v", "error", "-y", "-i", source] + shlex.split(option_text) +
         [tool_out]),
        ("one layer", [cli, "run", one, source]),
        ("three layers", [cli, "run", three, source]),
        ("text + logo", [cli, "run", text_logo, source]),
        ("still logo", [cli, "run", still_logo, source]),
        ("tiled logo", [cli, "run", tiled_logo, source]),
        ("tool, drawn", tool_with(drawn)),
        ("tool, overlay", tool_with(overlay)),
    ]
    if args.cases:
        wanted = {name.strip() for name in args.cases.split(";")}
        unknown = wanted - {name for name, _ in cases}
        if unknown:
            sys.exit(f"unknown cases: {', '.join(sorted(unknown))}")
        cases = [(name, cmd) for name, cmd in cases if name == "tool" or name in wanted]
    results = {name: ([], [], []) for name, _ in cases}
    for _ in range(args.runs):
        for name, cmd in cases:
            clear(out)
            for series, value in zip(results[name], run(cmd, env)):
                series.append(value)

    base_wall = statistics.median(results["tool"][0])
    base_cpu = statistics.median(results["tool"][1])
    print(f"{'case':<14} {'wall s':>7} {'ratio':>6} {'spread':>13} {'cpu s':>7} {'ratio':>6} "
          f"{'peak MiB':>9}")
    for name, _ in cases:
        wall, cpu, mem = (statistics.median(s) for s in results[name])
        spread = f"{min(results[name][0]) / base_wall:.3f}-{max(results[name][0]) / base_wall:.3f}"
        print(f"{name:<14} {wall:7.2f} {wall / base_wall:6.3f} {spread:>13} {cpu:7.2f} "
              f"{cpu / base_cpu:6.3f} {mem:9.1f}", flush=True)

    if not args.skip_memory:
        short = os.path.join(work, "short.mp4")
        make_clip(short, args.size, 2)
        clips = []
        for i in range(20):
            clip = os.path.join(work, f"clip{i:02}.mp4")
            shutil.copyfile(short, clip)
            clips.append(clip)
        peaks = {}
        for count in (2, 20):
            clear(out)
            peaks[count] = run([cli, "run", one] + clips[:count], env)[2]
        print(f"peak memory: 2 files {peaks[2]:.1f} MiB, 20 files {peaks[20]:.1f} MiB, "
              f"difference {peaks[20] - peaks[2]:.1f} MiB")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
