#!/usr/bin/env python3
"""Whole batches through `orvanel-cli run`, timed against the FFmpeg command-line tool on the
same machine. The tool is a yardstick only: it converts the same source with the same option
text and no watermark.

    bench/batch/compare.py --cli build/release/bin/orvanel-cli [--runs 5] [--seconds 10]

The matrix: jobs x formats x sizes, on clips with sound at 30 pictures a second, converted
with the option text the program builds for each format:
  one text            one text layer with a shadow, moved across the frame by keys
  three texts + logo  three such layers and a 400 x 200 PNG logo with alpha, all moving
  still logo          the logo alone, standing still
  (--extras adds: tiled logo, turned by 30 degrees over the whole frame; the tool drawing a
   text and a moving logo itself, and its overlay filter alone)
MP4 (H.264), AVI (MPEG-4) and WMV at 1080p, and MP4 at 720p and 480p.

Rounds are paired: within a round every row of a group runs right after the tool's run of
that group, so that load from other programs weighs on both. Each row prints the medians,
their ratio, the spread (lowest and highest ratio of one round's pair) and the goal.
Every output of the first round is decoded once to check it has no errors.

Watermarked pictures cost the encoder more than clean ones, whoever draws them, so each row
also measures that floor: the tool converts our watermarked pictures (kept nearly losslessly,
at 50 Mbit/s and the source's rate) and the clean pictures kept alike, with the row's option
text, in pairs within the same rounds. "floor" is the median of those pairs' ratios; "own" is
ratio / floor, what our drawing and pipeline add over what the encoder needs for the pictures
we hand it. `--no-floor` leaves this out.

Then a batch of short silent clips (each gets a silent track): peak memory of 2 files against
`--batch-files` files, and the cost of each file besides its pictures, from batches of
1-second and 2-second clips: overhead = (2 T(1 s) - T(2 s)) / files.
`--rows` picks rows whose "job, format, size" contains one of the texts given.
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

SIZES = {"1080p": "1920x1080", "720p": "1280x720", "480p": "854x480"}
# (format, size, goal of each job); a job without a goal is shown for comparison only.
GROUPS = [
    (".mp4", "1080p", {"one text": 1.03, "three texts + logo": 1.08, "still logo": 1.03}),
    (".avi", "1080p", {"one text": 1.20, "three texts + logo": 1.20, "still logo": 1.20}),
    (".wmv", "1080p", {"one text": 1.20, "three texts + logo": 1.20, "still logo": 1.20}),
    (".mp4", "720p", {"one text": 1.03, "three texts + logo": 1.08, "still logo": 1.03}),
    (".mp4", "480p", {"one text": 1.03, "three texts + logo": 1.08, "still logo": 1.03}),
]
EXTRAS = ["tiled logo", "tool, drawn", "tool, overlay"]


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


def job_layers(job, logo, seconds):
    texts = [moving_layer(a, b, seconds) for a, b in ((20, 85), (45, 60), (70, 30))]
    return {
        "one text": texts[:1],
        "three texts + logo": [logo_layer(logo, seconds)] + texts,
        "still logo": [logo_layer(logo, seconds, moving=False)],
        "tiled logo": [logo_layer(logo, seconds, moving=False, Tiled=True, TileGap=40,
                                  Rotation=30, Opacity=120)],
    }[job]


def write_template(path, layers, out_dir, fmt):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"version": 1, "layers": layers,
                   "output": {"ComboBox_format": fmt, "RadioButton2": True, "Edit1": out_dir}}, f)
    return path


# Pictures kept for the floor: H.264 at this rate loses next to nothing of a 1080p frame.
KEEP_RATE = "50000"


def kept_pictures(cli, env, work, layers, source, name):
    """Our watermarked pictures of source, or with no layers the clean ones, kept at
    KEEP_RATE and the source's own rate; both pay the same to be read back."""
    out = tempfile.mkdtemp(prefix="kept-", dir=work)
    kept = os.path.join(work, name + ".mp4")
    if not layers:
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", source, "-c:v", "libx264",
                        "-b:v", KEEP_RATE + "k", "-c:a", "copy", kept], check=True)
        return kept
    template = os.path.join(out, "kept.json")
    with open(template, "w", encoding="utf-8") as f:
        json.dump({"version": 2, "layers": layers,
                   "output": {"format": ".mp4", "folder": out, "videoBitrate": KEEP_RATE,
                              "frameRate": "30"}}, f)
    done = subprocess.run([cli, "run", template, source], env=env, check=True,
                          capture_output=True, text=True)
    os.replace(done.stdout.strip().splitlines()[-1], kept)
    return kept


def clear(folder):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))


def make_clip(path, size, seconds, sound=True):
    cmd = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
           f"testsrc2=size={size}:rate=30:duration={seconds}"]
    if sound:
        cmd += ["-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}", "-c:a", "aac",
                "-shortest"]
    subprocess.run(cmd + ["-c:v", "libx264", "-pix_fmt", "yuv420p", path], check=True)


def decode_errors(path):
    """What the tool says when it decodes path whole; empty when the file is sound."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"],
                          capture_output=True, text=True)
    return (done.stderr.strip() or f"exit {done.returncode}") if (
        done.returncode or done.stderr.strip()) else ""


class Row:
    def __init__(self, job, fmt, size, goal, cmd, out):
        self.job, self.fmt, self.size, self.goal, self.cmd, self.out = job, fmt, size, goal, cmd, out
        self.walls, self.ratios = [], []
        self.floor_cmds = None  # the tool on the clean and on our kept pictures
        self.floors = []

    def name(self):
        return f"{self.job}, {self.fmt[1:]}, {self.size}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True, help="path of orvanel-cli (a Release build)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--rows", help="texts separated by semicolons; rows containing one run")
    parser.add_argument("--extras", action="store_true", help="add the comparison rows")
    parser.add_argument("--skip-memory", action="store_true")
    parser.add_argument("--skip-matrix", action="store_true")
    parser.add_argument("--batch-files", type=int, default=100)
    parser.add_argument("--no-floor", action="store_true",
                        help="leave out the encoder's cost of the watermarked pictures")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)

    if not shutil.which("ffmpeg"):
        subprocess.run(["apt-get", "install", "-y", "ffmpeg"], check=True)

    work = tempfile.mkdtemp(prefix="batch-bench-")
    env = dict(os.environ)
    # Settings and folders of a user of its own, so that nothing of the real user's is touched.
    env["ORVANEL_DOCUMENTS_DIR"] = os.path.join(work, "documents")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env["XDG_RUNTIME_DIR"] = runtime
    print(f"load before: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} "
          f"{os.getloadavg()[2]:.2f}", flush=True)

    logo = os.path.join(work, "logo.png")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "color=c=0xFF8000@0.7:size=400x200,format=rgba", "-frames:v", "1", logo],
                   check=True)
    secs = args.seconds
    wanted = [t.strip() for t in args.rows.split(";")] if args.rows else None

    groups = []  # (tool row, [rows])
    sources = {}
    kept = {}  # (job or None, size) -> pictures kept for the floor
    for fmt, size, goals in ([] if args.skip_matrix else GROUPS):
        jobs = list(goals) + (EXTRAS if args.extras and fmt == ".mp4" and size == "1080p" else [])
        tag = f"{fmt[1:]}-{size}"
        rows = []
        for job in jobs:
            row = Row(job, fmt, size, goals.get(job), None, None)
            if wanted and not any(w in row.name() for w in wanted):
                continue
            rows.append(row)
        if not rows:
            continue
        if size not in sources:
            sources[size] = os.path.join(work, f"source-{size}.mp4")
            make_clip(sources[size], SIZES[size], secs)
        source = sources[size]
        option_text = None
        for row in rows:
            row.out = os.path.join(work, f"out-{tag}-{len(groups)}-{rows.index(row)}")
            os.mkdir(row.out)
            if row.job.startswith("tool"):
                continue
            path = os.path.join(work, f"{tag}-{rows.index(row)}.json")
            write_template(path, job_layers(row.job, logo, secs), row.out, fmt)
            built = subprocess.run([cli, "options", path, source], env=env, check=True,
                                   capture_output=True, text=True).stdout.strip().split("\t", 1)
            text = built[1].strip() if len(built) == 2 else ""
            if option_text is not None and text != option_text:
                sys.exit(f"{row.name()}: option text '{text}' differs from '{option_text}'")
            option_text = text
            row.cmd = [cli, "run", path, source]
        if option_text is None:  # only the tool's own drawing rows were asked for
            path = os.path.join(work, f"{tag}-probe.json")
            write_template(path, job_layers("one text", logo, secs), work, fmt)
            option_text = subprocess.run([cli, "options", path, source], env=env, check=True,
                                         capture_output=True,
                                         text=True).stdout.strip().split("\t", 1)[1].strip()
        print(f"{fmt[1:]} {size}: option text: {option_text}", flush=True)
        tool_dir = os.path.join(work, f"out-{tag}-{len(groups)}-tool")
        os.mkdir(tool_dir)
        tool_out = os.path.join(tool_dir, "tool" + fmt)
        tool = Row("tool", fmt, size, None,
                   ["ffmpeg", "-v", "error", "-y", "-i", source] + shlex.split(option_text) +
                   [tool_out], tool_dir)

        def tool_with(graph, out):
            return (["ffmpeg", "-v", "error", "-y", "-i", source, "-loop", "1", "-i", logo,
                     "-filter_complex", graph, "-map", "[v]", "-map", "0:a", "-shortest"] +
                    shlex.split(option_text) + [os.path.join(out, "tool" + fmt)])

        for row in rows:
            if row.job == "tool, drawn":
                row.cmd = tool_with(
                    "[0:v]format=bgra,drawtext=fontfile=" + FONT_FILE +
                    ":text='Orvanel benchmark':fontsize=64:fontcolor=white:shadowx=3:shadowy=3"
                    f":x='w*(0.05+0.55*t/{secs})':y='h*(0.2+0.65*t/{secs})'[a];"
                    f"[a][1:v]overlay=x='(W-w)*t/{secs}':y=100:format=rgb,format=yuv420p[v]",
                    row.out)
            elif row.job == "tool, overlay":
                row.cmd = tool_with(
                    f"[0:v]format=bgra[a];[a][1:v]overlay=x='W*(0.70-0.65*t/{secs})'"
                    f":y='H*(0.10+0.60*t/{secs})':format=rgb,format=yuv420p[v]", row.out)
        if not args.no_floor:
            for row in rows:
                if row.job.startswith("tool"):
                    continue
                for job in (None, row.job):
                    if (job, size) not in kept:
                        layers = job_layers(job, logo, secs) if job else []
                        kept[(job, size)] = kept_pictures(
                            cli, env, work, layers, source,
                            f"kept-{size}-{len(kept)}")
                floor_out = os.path.join(row.out + "-floor")
                os.mkdir(floor_out)
                row.floor_cmds = [
                    ["ffmpeg", "-v", "error", "-y", "-i", kept[(job, size)]] +
                    shlex.split(option_text) + [os.path.join(floor_out, "floor" + fmt)]
                    for job in (None, row.job)]
                row.floor_out = floor_out
        groups.append((tool, rows))

    for round_index in range(args.runs):
        for tool, rows in groups:
            for row in rows:
                # The tool runs again right before each row: the pair shares the same load.
                clear(tool.out)
                tool_wall = run(tool.cmd, env)[0]
                tool.walls.append(tool_wall)
                clear(row.out)
                wall = run(row.cmd, env)[0]
                row.walls.append(wall)
                row.ratios.append(wall / tool_wall)
                if row.floor_cmds:
                    clear(row.floor_out)
                    clean = run(row.floor_cmds[0], env)[0]
                    clear(row.floor_out)
                    row.floors.append(run(row.floor_cmds[1], env)[0] / clean)
                if round_index == 0:
                    for name in os.listdir(row.out):
                        errors = decode_errors(os.path.join(row.out, name))
                        if errors:
                            sys.exit(f"{row.name()}: the output does not decode cleanly:\n"
                                     f"{errors[-2000:]}")
        print(f"round {round_index + 1} of {args.runs} done, load "
              f"{os.getloadavg()[0]:.2f}", flush=True)

    if groups:
        print(f"{'job':<20} {'format':<6} {'size':<6} {'ours s':>7} {'tool s':>7} {'ratio':>6} "
              f"{'spread':>11} {'floor':>6} {'own':>6} {'goal':>5}")
        for tool, rows in groups:
            tool_median = statistics.median(tool.walls)
            for row in rows:
                ours = statistics.median(row.walls)
                ratio = statistics.median(row.ratios)
                goal = f"{row.goal:.2f}" if row.goal else "-"
                mark = "" if not row.goal else (" ok" if ratio <= row.goal else " over")
                floor = statistics.median(row.floors) if row.floors else None
                floor_text = f"{floor:6.3f} {ratio / floor:6.3f}" if floor else f"{'-':>6} {'-':>6}"
                print(f"{row.job:<20} {row.fmt[1:]:<6} {row.size:<6} {ours:7.2f} "
                      f"{tool_median:7.2f} {ratio:6.3f} "
                      f"{min(row.ratios):5.3f}-{max(row.ratios):5.3f} {floor_text} "
                      f"{goal:>5}{mark}",
                      flush=True)
        print("ratio: median of the paired rounds' ratios; spread: their lowest and highest")
        print("floor: the tool converting our watermarked pictures / the clean ones; "
              "own: ratio / floor")

    if not args.skip_memory:
        batch_overhead(cli, env, work, args)
    print(f"load after: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} "
          f"{os.getloadavg()[2]:.2f}")
    shutil.rmtree(work)


def batch_overhead(cli, env, work, args):
    out = os.path.join(work, "out-batch")
    os.mkdir(out)
    logo = os.path.join(work, "logo.png")
    template = write_template(os.path.join(work, "batch.json"),
                              job_layers("one text", logo, 1), out, ".mp4")
    count = args.batch_files
    clips = {}
    for seconds in (1, 2):
        short = os.path.join(work, f"short{seconds}.mp4")
        make_clip(short, "640x360", seconds, sound=False)
        clips[seconds] = []
        for i in range(count):
            clip = os.path.join(work, f"clip{seconds}-{i:03}.mp4")
            os.link(short, clip)
            clips[seconds].append(clip)
    peaks = {2: [], count: []}
    walls = {1: [], 2: []}
    for _ in range(max(1, min(args.runs, 3))):
        for seconds in (1, 2):
            clear(out)
            wall, _, peak = run([cli, "run", template] + clips[seconds], env)
            walls[seconds].append(wall)
            if seconds == 1:
                peaks[count].append(peak)
        clear(out)
        peaks[2].append(run([cli, "run", template] + clips[1][:2], env)[2])
    few, many = statistics.median(peaks[2]), statistics.median(peaks[count])
    print(f"peak memory: 2 files {few:.1f} MiB, {count} files {many:.1f} MiB, "
          f"difference {many - few:.1f} MiB (goal under 20)")
    one, two = statistics.median(walls[1]), statistics.median(walls[2])
    overhead = [(2 * a - b) / count * 1000 for a, b in zip(walls[1], walls[2])]
    print(f"{count} files: 1-second clips {one:.2f} s, 2-second clips {two:.2f} s; "
          f"overhead per file {statistics.median(overhead):.0f} ms "
          f"(spread {min(overhead):.0f}-{max(overhead):.0f}, goal under 100)")
    # The tool's own cost of a file besides its pictures, measured alike: one process a file
    # (start, probe, encoder set-up), for scale.
    options = subprocess.run([cli, "options", template, clips[1][0]], env=env, check=True,
                             capture_output=True, text=True).stdout.strip().split("\t", 1)[1]
    few_files = min(count, 20)
    tool_walls = {}
    for seconds in (1, 2):
        start = time.monotonic()
        for clip in clips[seconds][:few_files]:
            clear(out)
            run(["ffmpeg", "-v", "error", "-y", "-i", clip] + shlex.split(options) +
                [os.path.join(out, "tool.mp4")])
        tool_walls[seconds] = time.monotonic() - start
    print(f"the tool, {few_files} files one by one: overhead per file "
          f"{(2 * tool_walls[1] - tool_walls[2]) / few_files * 1000:.0f} ms")


if __name__ == "__main__":
    main()
