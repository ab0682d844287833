#!/usr/bin/env python3
"""Damaged and odd sources through `orvanel-cli probe` and `orvanel-cli run`.

Makes a corpus of clips with orvanel-frame-tool and damages copies of them (cut short, junk
or zeros in the middle, random bytes, nothing at all, a picture under a video's name, the
header alone, a timestamp far off, one picture, sixteen audio channels, a 16384 x 16 frame).
Each file goes through probe and through run, one process each, with a time bound, and must
come out the way a user can trust:

- the process ends on its own within the bound, and without a crash or a sanitizer report;
- the source is byte for byte what it was;
- the exit status tells what happened: 0 converted, 3 converted from a damaged source (and
  stderr says what was lost), 1 refused or failed (and stderr names the source);
- a failure leaves nothing in the output folder; a conversion leaves exactly the one file it
  printed, and that file opens; no temporary file is left, in the output folder or in $TMPDIR.

    fault_suite.py --bin BUILD/bin [--keep DIR] [--only NAME...]
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import struct
import signal
import subprocess
import sys
import tempfile
import time
import zlib

TIME_BOUND = 180  # seconds for one probe or run, sanitizer builds included
CRASH_SIGNS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
               "ThreadSanitizer", "Segmentation fault", "terminate called")

# What a case may end as. "converted": exit 0. "damaged": exit 3. "failed": exit 1.
# A set allows either: a file cut at 10 % may still open (and convert short, damaged) or not.
OK, DAMAGED, FAILED = "converted", "damaged", "failed"
STATUS = {0: OK, 3: DAMAGED, 1: FAILED}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def png_bytes(width, height):
    """A small RGB picture in PNG, written by hand so that the corpus needs nothing else."""
    rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (x * 7 % 256, y * 11 % 256, 90))
                    for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


def move_one_pts(ts_bytes, seconds, which=20):
    """Moves the presentation (and decoding) time of the which-th video PES of an MPEG-TS file
    by seconds; returns the new bytes, or None when the file has no such packet."""
    data = bytearray(ts_bytes)
    ticks = int(seconds * 90000)
    seen = 0
    for at in range(0, len(data) - 187, 188):
        if data[at] != 0x47 or not data[at + 1] & 0x40:  # sync byte; payload unit start
            continue
        payload = at + 4
        if data[at + 3] & 0x20:  # adaptation field first
            payload += 1 + data[at + 4]
        if data[payload:payload + 3] != b"\0\0\1" or not 0xE0 <= data[payload + 3] <= 0xEF:
            continue
        seen += 1
        if seen != which:
            continue
        flags = data[payload + 7] >> 6
        stamps = [payload + 9] + ([payload + 14] if flags == 3 else [])
        for field in stamps:
            b = data[field:field + 5]
            value = ((b[0] >> 1) & 7) << 30 | b[1] << 22 | (b[2] >> 1) << 15 | b[3] << 7 | b[4] >> 1
            value = (value + ticks) % (1 << 33)
            data[field] = (b[0] & 0xF1) | ((value >> 29) & 0x0E)
            data[field + 1] = (value >> 22) & 0xFF
            data[field + 2] = ((value >> 14) & 0xFE) | 1
            data[field + 3] = (value >> 7) & 0xFF
            data[field + 4] = ((value << 1) & 0xFE) | 1
        return bytes(data)
    return None


def avi_video_rate(avi_bytes, rate, scale=1):
    """The AVI with its video stream header's rate and scale changed; None without one."""
    data = bytearray(avi_bytes)
    at = data.find(b"strh")
    while at >= 0 and data[at + 8:at + 12] != b"vids":
        at = data.find(b"strh", at + 4)
    if at < 0:
        return None
    struct.pack_into("<II", data, at + 8 + 20, scale, rate)
    return bytes(data)


def mov_zero_sample_lengths(mov_bytes):
    """The MOV with every entry of its first track's time-to-sample table lasting 0."""
    data = bytearray(mov_bytes)
    at = data.find(b"stts")
    if at < 0:
        return None
    entries = struct.unpack_from(">I", data, at + 8)[0]
    for i in range(entries):
        struct.pack_into(">I", data, at + 12 + 8 * i + 4, 0)
    return bytes(data)


def mkv_stated_length(mkv_bytes, seconds):
    """The Matroska file with its segment's stated length changed; None without one."""
    data = bytearray(mkv_bytes)
    at = data.find(b"\x44\x89")  # the Duration element, in units of the timecode scale (ms)
    if at < 0 or data[at + 2] not in (0x84, 0x88):
        return None
    if data[at + 2] == 0x88:
        struct.pack_into(">d", data, at + 3, seconds * 1000.0)
    else:
        struct.pack_into(">f", data, at + 3, seconds * 1000.0)
    return bytes(data)


def flip_bits(data, rng, count, start, end):
    data = bytearray(data)
    for _ in range(count):
        i = rng.randrange(start, end)
        data[i] ^= 1 << rng.randrange(8)
    return bytes(data)


def probed_seconds(probe_text):
    """The length `probe` prints for a file, in seconds; None when it prints none."""
    found = re.search(r"Duration: (\d+):(\d+):(\d+(?:\.\d+)?)", probe_text)
    if not found:
        return None
    h, m, sec = found.groups()
    return int(h) * 3600 + int(m) * 60 + float(sec)


class Suite:
    def __init__(self, bin_dir, work):
        self.cli = os.path.join(bin_dir, "orvanel-cli")
        self.frame_tool = os.path.join(bin_dir, "orvanel-frame-tool")
        self.read_fault = os.path.join(bin_dir, "orvanel-read-fault.so")
        self.work = work
        self.corpus = os.path.join(work, "corpus")
        self.tmp = os.path.join(work, "tmp")  # the runs' $TMPDIR, empty after each run
        os.makedirs(self.corpus)
        os.makedirs(self.tmp)
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TMPDIR=self.tmp,
                        XDG_RUNTIME_DIR=runtime, HOME=os.path.join(work, "home"))
        self.failures = []
        self.rng = random.Random(20261217)

    # --- the corpus ---------------------------------------------------------------------

    def clip(self, name, *args):
        path = os.path.join(self.corpus, name)
        subprocess.run([self.frame_tool, "clip", path, *args], check=True, env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIME_BOUND)
        return path

    def write(self, name, data):
        path = os.path.join(self.corpus, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def cases(self):
        """(name, file, allowed endings) for every file of the corpus."""
        small = ["--seconds", "2", "--size", "160x120"]
        bases = {
            # Compressed sound: damage in raw PCM samples cannot be told from sound.
            "avi": self.clip("base.avi", *small, "--codec", "mpeg4", "--audio-codec", "mp2"),
            "mkv": self.clip("base.mkv", *small, "--codec", "mpeg4"),
            "flv": self.clip("base.flv", *small, "--codec", "flv"),
            "mpg": self.clip("base.mpg", *small, "--codec", "mpeg2video", "--audio-codec", "mp2"),
            "wmv": self.clip("base.wmv", *small, "--codec", "wmv2"),
            "mp4": self.clip("base.mp4", *small, "--codec", "mpeg4"),
        }
        out = []
        for kind, path in bases.items():
            out.append((f"whole {kind}", path, {OK}))
            data = open(path, "rb").read()
            for share in (10, 50, 90):
                cut = self.write(f"cut{share}.{kind}", data[:len(data) * share // 100])
                # A file cut short is never a success: it either still opens and converts
                # short (damaged), or it cannot be opened at all (an MP4 without its index).
                out.append((f"{kind} cut at {share} %", cut, {DAMAGED, FAILED}))
            middle = len(data) // 2
            span = min(32768, len(data) // 8)
            zeroed = data[:middle] + bytes(span) + data[middle + span:]
            out.append((f"{kind} zeroed in the middle", self.write(f"zeros.{kind}", zeroed),
                        {DAMAGED, FAILED}))
            junk = bytes(self.rng.randrange(256) for _ in range(4096))
            junked = data[:middle] + junk + data[middle + len(junk):]
            out.append((f"{kind} junk in the middle", self.write(f"junk.{kind}", junked),
                        {DAMAGED, FAILED}))
        avi = open(bases["avi"], "rb").read()
        movi = avi.find(b"movi")
        out.append(("avi header only", self.write("header.avi", avi[:movi + 4]), {FAILED}))
        out.append(("random bytes", self.write("random.avi", self.rng.randbytes(65536)), {FAILED}))
        out.append(("zero length", self.write("empty.mp4", b""), {FAILED}))
        out.append(("picture named .avi", self.write("picture.avi", png_bytes(160, 120)), {FAILED}))
        ts = open(self.clip("base.ts", *small, "--codec", "mpeg2video", "--audio-codec", "mp2"),
                  "rb").read()
        jumped = move_one_pts(ts, 47722)
        if jumped is None:
            self.fail("corpus", "the MPEG-TS clip has no video packet to move")
        else:
            out.append(("timestamp jump of 47722 s", self.write("jump.ts", jumped),
                        {OK, DAMAGED}))
        restart = open(bases["mpg"], "rb").read() * 2
        out.append(("clock started again", self.write("restart.mpg", restart), {OK, DAMAGED}))
        # Reads failing from the middle of the file on, as on a failing disk.
        failing = self.write("failing.avi", avi)
        self.faulty_env = {
            "LD_PRELOAD": self.read_fault, "ORVANEL_READ_FAULT_FILE": failing,
            "ORVANEL_READ_FAULT_AT": str(len(avi) // 2),
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        out.append(("I/O error at half the file", failing, {DAMAGED, FAILED}))
        out.append(("one picture", self.clip("one.avi", "--frames", "1", "--size", "160x120",
                                             "--codec", "mpeg4"), {FAILED}))
        out.append(("16 audio channels",
                    self.clip("channels16.mkv", "--seconds", "1", "--size", "160x120", "--codec",
                              "mpeg4", "--audio-codec", "pcm_s16le", "--channels", "16"), {OK}))
        # A video header whose rate puts every picture within a moment: sound alone is not a
        # conversion.
        for rate in (32767, 1000000):
            patched = avi_video_rate(avi, rate)
            if patched is None:
                self.fail("corpus", "the AVI clip has no video stream header")
            else:
                out.append((f"avi video rate {rate}", self.write(f"rate{rate}.avi", patched),
                            {DAMAGED, FAILED}))
        # Picture samples lasting no time: the output is as long as the headers state.
        mov = open(self.clip("base.mov", *small, "--codec", "mpeg4"), "rb").read()
        zero = mov_zero_sample_lengths(mov)
        if zero is None:
            self.fail("corpus", "the MOV clip has no time-to-sample table")
        else:
            self.bounded = self.write("zero-lengths.mov", zero)
            out.append(("mov samples lasting 0", self.bounded, {DAMAGED, OK}))
        # A clip without sound whose header claims 24 days: its generated silence ends with
        # the picture, and nothing is sized by the claim.
        liar = mkv_stated_length(open(self.clip("silent2.mkv", *small, "--codec", "mpeg4",
                                                "--no-audio"), "rb").read(), 24 * 86400)
        if liar is None:
            self.fail("corpus", "the Matroska clip states no length")
        else:
            self.bounded_too = self.write("24days.mkv", liar)
            out.append(("mkv claiming 24 days, no sound", self.bounded_too, {DAMAGED, OK}))
        # Bits flipped in the pictures' data: the decoders conceal and log it from threads of
        # their own. The same verdict on every run (each is run three times).
        self.repeated = set()
        for kind in ("wmv", "avi", "mpg"):
            data = open(bases[kind], "rb").read()
            flipped = flip_bits(data, self.rng, 12, len(data) // 4, len(data) // 2)
            path = self.write(f"flipped.{kind}", flipped)
            self.repeated.add(path)
            out.append((f"{kind} with flipped bits", path, {DAMAGED, FAILED}))
        out.append(("16384 x 16 frame",
                    self.clip("wide.mkv", "--frames", "5", "--size", "16384x16", "--codec", "ffv1",
                              "--no-audio"), {OK, FAILED}))
        return out

    # --- the checks ---------------------------------------------------------------------

    def fail(self, case, why):
        self.failures.append(f"{case}: {why}")
        print(f"FAIL {case}: {why}", flush=True)

    def call(self, case, args, env=None):
        """Runs the command line tool; None when it did not end by itself in time or crashed."""
        try:
            done = subprocess.run([self.cli, *args], env=env or self.env, capture_output=True,
                                  timeout=TIME_BOUND)
        except subprocess.TimeoutExpired:
            self.fail(case, f"{args[0]} did not end within {TIME_BOUND} s")
            return None
        stderr = done.stderr.decode(errors="replace")
        if done.returncode < 0 or any(sign in stderr for sign in CRASH_SIGNS):
            self.fail(case, f"{args[0]} crashed (status {done.returncode}):\n{stderr[-3000:]}")
            return None
        return done.returncode, done.stdout.decode(errors="replace"), stderr

    def leftovers(self, folder):
        return sorted(os.listdir(folder))

    def check(self, case, source, allowed):
        digest = sha256(source)
        results = {}
        env = dict(self.env, **self.faulty_env) if source.endswith("failing.avi") else None
        probe = self.call(case, ["probe", "--", source], env)
        if probe is not None:
            status = probe[0]
            if status not in (0, 1):
                self.fail(case, f"probe exited with {status}: {probe[2][-500:]}")
            elif status == 1 and os.path.basename(source) not in probe[2]:
                self.fail(case, f"probe failed without naming the file: {probe[2][-500:]}")
            results["probe"] = status

        out_dir = tempfile.mkdtemp(prefix="out-", dir=self.work)
        template = os.path.join(self.work, "template.json")
        with open(template, "w") as f:
            if source in getattr(self, "repeated", ()):
                # Drawn on, so that the pictures are decoded rather than copied.
                f.write('{"version": 2, "layers": [{"kind": "text", "lines": ["FAULT"]}], '
                        '"output": {"folder": "%s"}}' % out_dir)
            else:
                f.write('{"version": 1, "output": {"RadioButton2": true, "Edit1": "%s"}}'
                        % out_dir)
        run = self.call(case, ["run", "--", template, source], env)
        if run is not None and source in getattr(self, "repeated", ()):
            for _ in range(2):
                names = self.leftovers(out_dir)
                for name in names:
                    os.remove(os.path.join(out_dir, name))
                again = self.call(case, ["run", "--", template, source], env)
                if again is not None and again[0] != run[0]:
                    self.fail(case, f"run ended {run[0]} once and {again[0]} another time")
                run = again or run
        if run is not None:
            status, stdout, stderr = run
            ending = STATUS.get(status)
            results["run"] = status
            names = self.leftovers(out_dir)
            printed = [line for line in stdout.splitlines() if line.strip()]
            if ending not in allowed:
                self.fail(case, f"run ended as {ending or status}, expected "
                          f"{' or '.join(sorted(allowed))}:\n{stderr[-1500:]}")
            if ending == FAILED:
                if names:
                    self.fail(case, f"a failed run left files: {names}")
                if os.path.basename(source) not in stderr:
                    self.fail(case, f"the failure does not name the source:\n{stderr[-800:]}")
            elif ending in (OK, DAMAGED):
                # stdout lists whole conversions; a damaged source's output is named on stderr
                # with what was lost.
                output = os.path.join(out_dir, names[0]) if len(names) == 1 else None
                if ending == OK and printed != [output]:
                    self.fail(case, f"printed {printed}, the folder holds {names}")
                elif ending == DAMAGED and (printed or output is None or
                                            f"{output}: '{source}' is damaged: converted"
                                            not in stderr):
                    self.fail(case, f"damage not reported with its output and what was lost; "
                              f"printed {printed}, the folder holds {names}:\n{stderr[-800:]}")
                elif os.path.getsize(output) == 0:
                    self.fail(case, "the output is empty")
                else:
                    opened = self.call(case, ["probe", "--", output])
                    if opened is not None and opened[0] != 0:
                        self.fail(case, f"the output does not open: {opened[2][-500:]}")
                    elif opened is not None and "Video:" not in opened[1]:
                        self.fail(case, f"the output has no picture:\n{opened[1][-500:]}")
                    elif source in (getattr(self, "bounded", None),
                                    getattr(self, "bounded_too", None)):
                        seconds = probed_seconds(opened[1])
                        if seconds is None or seconds > 3.5:
                            self.fail(case, f"the 2 s source became {seconds} s")
            if env and ending == DAMAGED and "Input/output error" not in stderr:
                self.fail(case, f"the read fault is not named:\n{stderr[-800:]}")
            if any(name.endswith(".part") for name in names):
                self.fail(case, f"temporary files left: {names}")
        shutil.rmtree(out_dir, ignore_errors=True)
        if self.leftovers(self.tmp):
            self.fail(case, f"left in $TMPDIR: {self.leftovers(self.tmp)}")
            for name in self.leftovers(self.tmp):
                shutil.rmtree(os.path.join(self.tmp, name), ignore_errors=True)
        if sha256(source) != digest:
            self.fail(case, "the source was changed")
        print(f"{'ok  ' if not any(f.startswith(case + ':') for f in self.failures) else '    '}"
              f"{case}: probe {results.get('probe', '-')}, run {results.get('run', '-')}",
              flush=True)


def check_kill(suite):
    """A run killed outright leaves nothing in $TMPDIR, and the next run into its folder
    removes what it left there."""
    case = "killed run"
    source = suite.clip("silent.mkv", "--seconds", "30", "--size", "640x480", "--codec", "mpeg4",
                        "--no-audio")
    out_dir = tempfile.mkdtemp(prefix="out-", dir=suite.work)
    template = os.path.join(suite.work, "kill-template.json")
    with open(template, "w") as f:
        f.write('{"version": 1, "output": {"RadioButton2": true, "Edit1": "%s"}}' % out_dir)
    run = subprocess.Popen([suite.cli, "run", "--", template, source], env=suite.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + TIME_BOUND
    while (not any(name.endswith(".part") for name in suite.leftovers(out_dir)) and
           run.poll() is None and time.monotonic() < deadline):
        time.sleep(0.02)
    run.send_signal(signal.SIGKILL)
    run.wait()
    if suite.leftovers(suite.tmp):
        suite.fail(case, f"left in $TMPDIR: {suite.leftovers(suite.tmp)}")
    left = [name for name in suite.leftovers(out_dir) if name.endswith(".part")]
    if not left:
        suite.fail(case, "the run ended before it could be killed: the case tests nothing")
    else:
        again = suite.call(case, ["run", "--", template, suite.clip("next.mkv", "--seconds", "1",
                                                                    "--size", "160x120")])
        if again is not None and any(name in suite.leftovers(out_dir) for name in left):
            suite.fail(case, f"the next run left the killed run's {left}")
    print(f"{'ok  ' if not any(f.startswith(case) for f in suite.failures) else '    '}{case}",
          flush=True)
    shutil.rmtree(out_dir, ignore_errors=True)


def check_slow_disk(suite):
    """A good file read from a slow disk gets the same verdict: probing bounds the work it
    does, not the time it takes. Each read waits long enough that opening the file and
    reaching its first picture take several seconds."""
    case = "slow disk"
    source = suite.clip("slow.mp4", "--seconds", "2", "--size", "160x120", "--codec", "mpeg4")
    env = dict(suite.env, LD_PRELOAD=suite.read_fault, ORVANEL_READ_FAULT_FILE=source,
               ORVANEL_READ_DELAY_US="800000",
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    probe = suite.call(case, ["probe", "--", source], env)
    if probe is not None and (probe[0] != 0 or '"record"' not in probe[1]):
        suite.fail(case, f"probe said {probe[0]}: {probe[1][-300:]} {probe[2][-300:]}")
    out_dir = tempfile.mkdtemp(prefix="out-", dir=suite.work)
    template = os.path.join(suite.work, "slow-template.json")
    with open(template, "w") as f:
        f.write('{"version": 1, "output": {"RadioButton2": true, "Edit1": "%s"}}' % out_dir)
    run = suite.call(case, ["run", "--", template, source], env)
    if run is not None and run[0] != 0:
        suite.fail(case, f"run exited with {run[0]}: {run[2][-500:]}")
    print(f"{'ok  ' if not any(f.startswith(case) for f in suite.failures) else '    '}{case}",
          flush=True)
    shutil.rmtree(out_dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="the build's bin folder")
    parser.add_argument("--keep", help="make the corpus and results in this folder and keep them")
    parser.add_argument("--only", nargs="*", help="run the cases whose names contain these")
    args = parser.parse_args()
    source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.environ.setdefault(
        "LSAN_OPTIONS",
        f"suppressions={source_dir}/tests/support/lsan.supp:print_suppressions=0")
    if args.keep:
        shutil.rmtree(args.keep, ignore_errors=True)
        os.makedirs(args.keep)
        work = args.keep
    else:
        work = tempfile.mkdtemp(prefix="orvanel-faults-")
    try:
        suite = Suite(args.bin, work)
        os.makedirs(suite.env["HOME"])
        cases = suite.cases()
        for name, path, allowed in cases:
            if args.only and not any(part in name for part in args.only):
                continue
            suite.check(name, path, allowed)
        if not args.only or any(part in "killed run" for part in args.only):
            check_kill(suite)
        if not args.only or any(part in "slow disk" for part in args.only):
            check_slow_disk(suite)
        if suite.failures:
            print(f"\n{len(suite.failures)} faults:\n" + "\n".join(suite.failures))
            return 1
        print(f"\nall {len(cases)} damaged or odd sources handled truthfully")
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
