#!/usr/bin/env python3
"""What each modern format makes of today's kinds of source, through `orvanel-cli run`.

    bench/formats/table.py --cli build/release/bin/orvanel-cli [--formats mp4-h264,...]

Sources, made with the FFmpeg command-line tool: a detailed moving 1080p clip (a zoom into a
fractal), a portrait phone clip (landscape pictures and a 90 degree matrix), 60 and 50 fps,
a variable rate averaging 30, 10-bit HLG HEVC (BT.2020), 10-bit BT.709, a DVD 16:9 clip
(720 x 480, SAR 32:27), a lossless trim (edit list), and a MOV with two sound tracks, a
timecode and subtitles beside it in an MKV. Each goes through every modern format with a
small text in the top left corner; the table shows per output: size, picture size as shown,
rate, a display matrix if any, colour tags, pixel format, streams, and the SSIM against the
source outside the watermark (the upper fifth is left out; SSIM for sources whose colours are
meant to change, HDR, is against the source as the tool renders it in BT.709 without tone
mapping and is marked so).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

FORMATS = ["mp4-h264", "mp4-h265", "webm-vp9", "mov-prores"]


def tool(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def make_sources(work, seconds):
    s = str(seconds)
    out = {}

    def path(name):
        out[name] = os.path.join(work, name)
        return out[name]

    tool("-f", "lavfi", "-i", f"mandelbrot=s=1920x1080:r=30,zoompan=z='1+0.01*on':d=1:s=1920x1080:fps=30",
         "-f", "lavfi", "-i", "sine=f=440:r=48000", "-t", s, "-c:v", "libx264", "-crf", "4",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path("detailed-1080p30.mp4"))
    small = "testsrc2=s=640x360:r={r}"
    tool("-f", "lavfi", "-i", small.format(r=30), "-t", s, "-c:v", "libx264", "-crf", "12",
         os.path.join(work, "flat.mp4"))
    tool("-i", os.path.join(work, "flat.mp4"), "-c", "copy", "-metadata:s:v", "rotate=90",
         path("portrait-rot90.mp4"))
    for rate in (60, 50):
        tool("-f", "lavfi", "-i", small.format(r=rate), "-t", s, "-c:v", "libx264", "-crf", "12",
             path(f"rate-{rate}.mp4"))
    tool("-f", "lavfi", "-i", small.format(r=60), "-t", s, "-vf",
         "setpts='N/30/TB+0.004*sin(N)/TB'", "-fps_mode", "vfr", "-c:v", "libx264", "-crf", "12",
         path("vfr-avg30.mp4"))
    tool("-f", "lavfi", "-i", small.format(r=30), "-t", s, "-vf",
         "format=yuv420p,zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=arib-std-b67:p=bt2020:m=bt2020nc:r=tv,format=yuv420p10le", "-c:v", "libx265",
         "-x265-params", "log-level=error:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc",
         "-tag:v", "hvc1", path("hlg-10bit.mp4"))
    tool("-f", "lavfi", "-i", small.format(r=30), "-t", s, "-pix_fmt", "yuv420p10le",
         "-c:v", "libx264", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace",
         "bt709", path("bt709-10bit.mp4"))
    tool("-f", "lavfi", "-i", "testsrc2=s=720x480:r=30000/1001", "-t", s, "-vf", "setsar=32/27",
         "-c:v", "mpeg2video", "-q:v", "2", path("dvd-169.mpg"))
    tool("-ss", "0.5", "-i", os.path.join(work, "flat.mp4"), "-c", "copy", path("trimmed.mp4"))
    tool("-f", "lavfi", "-i", small.format(r=25), "-f", "lavfi", "-i", "sine=f=440",
         "-f", "lavfi", "-i", "sine=f=660", "-t", s, "-map", "0", "-map", "1", "-map", "2",
         "-c:v", "libx264", "-c:a", "aac", "-metadata:s:a:0", "language=eng",
         "-metadata:s:a:1", "language=fra", "-timecode", "01:00:00:00", path("two-tracks-tc.mov"))
    srt = os.path.join(work, "cues.srt")
    with open(srt, "w", encoding="utf-8") as f:
        f.write("1\n00:00:00,200 --> 00:00:00,900\nHello\n\n")
    tool("-i", os.path.join(work, "flat.mp4"), "-i", srt, "-map", "0", "-map", "1", "-c", "copy",
         "-metadata:s:s:0", "language=eng", path("subtitles.mkv"))
    return out


def probe(path):
    done = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of",
                           "json", path], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def describe(path):
    info = probe(path)
    video = next((s for s in info["streams"] if s["codec_type"] == "video"), {})
    matrix = any(d.get("side_data_type") == "Display Matrix" for d in video.get("side_data_list", []))
    sar = video.get("sample_aspect_ratio", "1:1")
    kinds = [s["codec_type"][0] + (":" + s.get("tags", {}).get("language", "")
                                   if s["codec_type"] != "video" else "")
             for s in info["streams"]]
    return {
        "MB": "%.2f" % (int(info["format"]["size"]) / 1e6),
        "size": f"{video.get('width')}x{video.get('height')}" + ("" if sar in ("1:1", "0:1") else f" SAR {sar}"),
        "rate": video.get("r_frame_rate", "?"),
        "matrix": "yes" if matrix else "no",
        "tags": "/".join(video.get(k, "-") for k in ("color_primaries", "color_transfer", "color_space")),
        "pix": video.get("pix_fmt", "?"),
        "streams": " ".join(kinds),
    }


def ssim(output, source):
    # The watermark lies in the upper fifth; both are compared as a player shows them.
    # Pictures are paired by their order, not their times: a source whose times are rounded
    # (Matroska's milliseconds) would otherwise meet the neighbour of its own picture.
    graph = ("[1:v]settb=1/30,setpts=N,format=yuv420p[s];[0:v]settb=1/30,setpts=N[o0];[s][o0]scale2ref[s2][o];"
             "[o]crop=iw:ih*4/5:0:ih/5,format=yuv420p[a];[s2]crop=iw:ih*4/5:0:ih/5[b];[a][b]ssim")
    done = subprocess.run(["ffmpeg", "-v", "info", "-i", output, "-i", source, "-filter_complex",
                           graph, "-f", "null", "-"], capture_output=True, text=True)
    for line in done.stderr.splitlines():
        if "SSIM" in line and "All:" in line:
            return line.split("All:")[1].split()[0]
    return "?"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--sources", default="", help="comma-separated parts of source names")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="formats-table-")
    sources = make_sources(work, args.seconds)
    picked = [n for n in sources if not args.sources or any(p in n for p in args.sources.split(","))]
    print("| source | format | MB | shown size | rate | matrix | tags | pixels | streams | SSIM |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for fmt in args.formats.split(","):
        out = os.path.join(work, "out-" + fmt)
        os.makedirs(out, exist_ok=True)
        template = os.path.join(work, fmt + ".json")
        with open(template, "w", encoding="utf-8") as f:
            json.dump({"version": 2, "layers": [{"kind": "text", "lines": ["review copy"],
                                                 "settings": {"PosX": 2, "PosY": 2, "FontSize": 24,
                                                              "Color": "#FFFFFF"}}],
                       "output": {"format": fmt, "folder": out}}, f)
        for name in picked:
            done = subprocess.run([args.cli, "run", template, sources[name]], capture_output=True,
                                  text=True)
            if not done.stdout.strip():
                print(f"| {name} | {fmt} | failed: {done.stderr.strip().splitlines()[-1:]} |")
                continue
            made = done.stdout.strip().splitlines()[-1]
            d = describe(made)
            score = ssim(made, sources[name])
            if "hlg" in name:
                score += " (not tone-mapped reference)"
            print(f"| {name} | {fmt} | {d['MB']} | {d['size']} | {d['rate']} | {d['matrix']} | "
                  f"{d['tags']} | {d['pix']} | {d['streams']} | {score} |", flush=True)


if __name__ == "__main__":
    sys.exit(main())
