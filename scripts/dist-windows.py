#!/usr/bin/env python3
"""Packs the Windows programs into a zip: dist-windows.py ZIP FOLDER VERSION FILE...

Each FILE goes into FOLDER inside the zip. Programs (.exe) go as they are;
a manual page (NAME.1) is rendered as plain text to NAME.txt; of README.md
only what a Windows user needs goes to README.txt (its title with VERSION,
its opening paragraph and the sections WINDOWS_SECTIONS names); any other
text is copied. Every text gets CR LF line ends, as Windows tools expect."""
import pathlib
import re
import subprocess
import sys
import time
import zipfile


def dos_text(text):
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


# The sections of README.md a Windows user reads; the rest is about Unix hosts and the build.
WINDOWS_SECTIONS = ("Windows", "License")


def windows_readme(text, version):
    """README.md's title (with the version), opening paragraph and WINDOWS_SECTIONS."""
    parts = re.split(r"^(?=## )", text.decode(), flags=re.MULTILINE)
    title, opening = parts[0].split("\n", 1)[0], parts[0].split("\n\n")[1]
    sections = [part.rstrip() for part in parts[1:] if part.split("\n", 1)[0][3:] in WINDOWS_SECTIONS]
    missing = len(WINDOWS_SECTIONS) - len(sections)
    if missing:
        sys.exit(f"dist-windows: README.md lacks a section of {', '.join(WINDOWS_SECTIONS)}")
    return "\n\n".join([f"{title} {version}", opening.strip(), *sections]).encode() + b"\n"


def manual_text(page):
    """The manual page as plain ASCII text, 80 columns, no overstrikes, no hyphenation."""
    return subprocess.run(["groff", "-t", "-man", "-Tascii", "-rHY=0", "-P-cbou", str(page)],
                          check=True, capture_output=True).stdout


def entry(path, version):
    """(name inside the folder, bytes) for one file given on the command line."""
    if path.suffix == ".exe":
        return path.name, path.read_bytes()
    if path.suffix == ".1":
        return path.stem + ".txt", dos_text(manual_text(path))
    if path.name == "README.md":
        return "README.txt", dos_text(windows_readme(path.read_bytes(), version))
    return path.stem + ".txt", dos_text(path.read_bytes())


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__.splitlines()[0])
    archive, folder, version, files = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    for name in files:
        if not pathlib.Path(name).is_file():
            sys.exit(f"dist-windows: {name} is missing (make windows builds the programs)")
    stamp = time.localtime(max(pathlib.Path(name).stat().st_mtime for name in files))[:6]
    partial = archive.with_suffix(".zip.part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as package:
        for name in files:
            inside, data = entry(pathlib.Path(name), version)
            info = zipfile.ZipInfo(f"{folder}/{inside}", stamp)
            info.external_attr = 0o644 << 16
            package.writestr(info, data, zipfile.ZIP_DEFLATED)
    partial.replace(archive)
    print(f"{archive}: {', '.join(package.namelist())}")


if __name__ == "__main__":
    main()
