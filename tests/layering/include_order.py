#!/usr/bin/env python3
"""Fails when a file of src/ includes a folder its layer may not call.

Calls go down: each folder may include only the folders listed for it below. Window files
(*_window, *_windows, *_dialog, *_editor, *_view, and the few the build puts with them) may
also include ui/ and the window files of the folders they may call; logic files may include
neither. Prints every include that runs against the order."""
import argparse
import pathlib
import re
import sys

LOGIC = {
    "core": set(),
    "ui": set(),
    "platform": {"core"},
    "media": {"core", "platform"},
    "layers": {"core", "media"},
    "effects": {"core", "layers", "media"},
    "editors": {"core", "layers", "media", "effects"},
    "output": {"core", "media", "layers", "effects"},
    "watermark": {"core", "media", "layers", "effects", "output"},
    "sources": {"core", "media", "platform"},
    "update": {"core", "platform"},
    "batch": {"core", "platform", "media", "layers", "effects", "output", "watermark"},
    "cli": {"core", "platform", "media", "layers", "effects", "output", "watermark", "sources",
            "batch"},
}
LOGIC["app"] = set(LOGIC) - {"app", "cli", "ui"}
# Window files may also use these folders' windows: the effect window shows the editors' state.
WINDOWS = {"effects": {"editors"}}
# Files the build puts with the windows although their names do not say so.
WINDOW_FILES = {"app/main.cpp", "app/watermark_file_commands.cpp", "app/watermark_file_commands.h"}
WINDOW_NAME = re.compile(r"_(window|windows|dialog|editor|view)\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def is_window(path: str) -> bool:
    return path in WINDOW_FILES or bool(WINDOW_NAME.search(path))


def faults(src: pathlib.Path):
    for file in sorted(src.glob("*/*")):
        if file.suffix not in (".cpp", ".h"):
            continue
        folder = file.parent.name
        if folder not in LOGIC:
            yield f"{file}: folder '{folder}' has no place in the order"
            continue
        relative = f"{folder}/{file.name}"
        window = is_window(relative)
        allowed = LOGIC[folder] | {folder}
        if window:
            allowed = allowed | {"ui"} | WINDOWS.get(folder, set())
        for target, header in INCLUDE.findall(file.read_text(encoding="utf-8")):
            if target not in allowed:
                yield f"{file}: includes {target}/{header}, which its layer may not call"
            elif not window and is_window(f"{target}/{header}"):
                yield f"{file}: a logic file includes the window {target}/{header}"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", required=True, type=pathlib.Path)
    found = list(faults(parser.parse_args().src))
    for line in found:
        print(line)
    print(f"include order: {len(found)} faults")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
