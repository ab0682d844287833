#!/usr/bin/env python3
"""Installs a build into a temporary prefix and starts both programs from there.

Nothing points the installed programs at the build (no ORVANEL_PROGRAM_DIR, no
ORVANEL_DATA_DIR): they must find what they read in the installed layout alone.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
INSTALLED_FILES = [
    "bin/orvanel", "bin/orvanel-cli", "bin/orvanel-upgrade",
    "share/orvanel/data/oldfilm.dat", "share/orvanel/Complete.wav",
    "share/orvanel/update-key.pub", "share/orvanel/help/index.html",
    "share/orvanel/installed-layout",
    "share/doc/orvanel/help/index.html", "share/doc/orvanel/README.md",
    "share/applications/orvanel.desktop",
] + [f"share/icons/hicolor/{n}x{n}/apps/orvanel.png" for n in ICON_SIZES]


class Check:
    def __init__(self):
        self.failures = []

    def that(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAIL:", what, flush=True)
        return ok


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def run(args, env, timeout=120, **kw):
    try:
        return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout,
                              **kw)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(args, None, e.stdout or "", e.stderr or "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder to install")
    parser.add_argument("--bin", required=True, help="the build's bin folder (for the frame tool)")
    parser.add_argument("--keep", help="install into this folder and keep it")
    args = parser.parse_args()
    source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

    work = args.keep or tempfile.mkdtemp(prefix="orvanel-install-")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    prefix = os.path.join(work, "prefix")
    env = {k: v for k, v in os.environ.items()
           if k not in ("ORVANEL_PROGRAM_DIR", "ORVANEL_DATA_DIR", "ORVANEL_BIN_DIR")}
    env.setdefault("LSAN_OPTIONS",
                   f"suppressions={source_dir}/tests/support/lsan.supp:print_suppressions=0")
    env.update(QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy",
               ORVANEL_DOCUMENTS_DIR=os.path.join(work, "docs"), HOME=os.path.join(work, "home"),
               TMPDIR=os.path.join(work, "tmp"), XDG_RUNTIME_DIR=os.path.join(work, "run"))
    for folder in ("docs", "home", "tmp", "run", "out"):
        os.makedirs(os.path.join(work, folder), mode=0o700, exist_ok=True)
    check = Check()
    try:
        done = run(["cmake", "--install", args.build, "--prefix", prefix], env, timeout=240)
        if not check.that(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}"):
            return 1

        # The layout: programs, their data, the desktop entry, the icons, the documents.
        for name in INSTALLED_FILES:
            check.that(os.path.isfile(os.path.join(prefix, name)), f"{name} is installed")
        for name in ("bin/orvanel", "bin/orvanel-cli", "bin/orvanel-upgrade"):
            check.that(os.access(os.path.join(prefix, name), os.X_OK), f"{name} is executable")
        examples = os.path.join(prefix, "share/orvanel/Example")
        check.that(os.path.isdir(examples) and os.listdir(examples), "the gallery's pictures")
        for n in ICON_SIZES:
            icon = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/orvanel.png")
            if os.path.isfile(icon):
                check.that(png_size(icon) == (n, n), f"{icon} is a {n}x{n} PNG: {png_size(icon)}")
        entry = os.path.join(prefix, "share/applications/orvanel.desktop")
        if os.path.isfile(entry):
            lines = dict(line.split("=", 1) for line in open(entry).read().splitlines()
                         if "=" in line)
            check.that(lines.get("Exec") == "orvanel %F", "Exec passes the files: %F")
            check.that(lines.get("Icon") == "orvanel", "the icon by its theme name")
            mime = lines.get("MimeType", "").split(";")
            for kind in ("video/mp4", "video/x-msvideo", "video/x-matroska", "video/quicktime"):
                check.that(kind in mime, f"{kind} in MimeType")

        # Everything installed is in the manifest, so that it can all be removed again.
        manifest = os.path.join(args.build, "install_manifest.txt")
        listed = set(open(manifest).read().split("\n")) if os.path.isfile(manifest) else set()
        for root, dirs, files in os.walk(prefix):
            for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
                path = os.path.join(root, name)
                check.that(path in listed, f"{path} is in install_manifest.txt")

        bindir = os.path.join(prefix, "bin")
        cli = os.path.join(bindir, "orvanel-cli")
        helped = run([cli, "--help"], env)
        check.that(helped.returncode == 0 and helped.stdout.startswith("Usage: orvanel-cli"),
                   f"orvanel-cli --help: {helped.returncode} {helped.stderr}")

        clip = os.path.join(work, "clip.avi")
        made = run([os.path.join(args.bin, "orvanel-frame-tool"), "clip", clip, "--frames", "5",
                    "--size", "64x48"], env)
        if not check.that(made.returncode == 0, f"making a clip: {made.stderr}"):
            return 1
        probed = run([cli, "probe", clip], env)
        check.that(probed.returncode == 0 and '"Width": 64' in probed.stdout,
                   f"orvanel-cli probe: {probed.returncode} {probed.stdout} {probed.stderr}")

        # The old film reads its clip from the installed data: no "reinstall" complaint.
        template = os.path.join(work, "oldfilm.json")
        with open(template, "w") as f:
            f.write('{"version": 1, "layers": [], "effects": {"OldFilm": 3}}')
        out = os.path.join(work, "out")
        ran = run([cli, "run", "--output-dir", out, template, clip], env)
        check.that(ran.returncode == 0, f"orvanel-cli run: {ran.returncode} {ran.stderr}")
        check.that("reinstall" not in ran.stderr, f"the old film's clip is found: {ran.stderr}")
        check.that(ran.stdout.strip() == os.path.join(out, "clip_(new).avi"),
                   f"the output: {ran.stdout}")

        # The window program starts whole (a missing data file would hold it in a message
        # box) with a file on its command line, as a file manager's "Open With" starts it.
        gui_env = dict(env, ORVANEL_NO_SPLASH="1", ORVANEL_QUIT_AT_START="1",
                       ORVANEL_INSTANCE_NAME="OrvanelInstallTest_" + uuid.uuid4().hex)
        started = run([os.path.join(bindir, "orvanel"), clip], gui_env, timeout=120)
        check.that(started.returncode == 0,
                   f"orvanel started and left with {started.returncode} (None: it did not "
                   f"leave, a message box waiting?)\n{started.stderr[-3000:]}")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if check.failures:
        print(f"\n{len(check.failures)} failures")
        return 1
    print("installed layout complete; both programs start from it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
