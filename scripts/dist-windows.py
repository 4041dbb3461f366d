#!/usr/bin/env python3
"""Packs the Windows programs into a zip: dist-windows.py ZIP FOLDER FILE...

Each FILE goes into FOLDER inside the zip. Programs (.exe) go as they are;
a manual page (NAME.1) is rendered as plain text to NAME.txt, and any other
text (README.md to README.txt) is copied; every text gets CR LF line ends, as
Windows tools expect."""
import pathlib
import subprocess
import sys
import time
import zipfile


def dos_text(text):
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def manual_text(page):
    """The manual page as plain ASCII text, 80 columns, no overstrikes, no hyphenation."""
    return subprocess.run(["groff", "-t", "-man", "-Tascii", "-rHY=0", "-P-cbou", str(page)],
                          check=True, capture_output=True).stdout


def entry(path):
    """(name inside the folder, bytes) for one file given on the command line."""
    if path.suffix == ".exe":
        return path.name, path.read_bytes()
    if path.suffix == ".1":
        return path.stem + ".txt", dos_text(manual_text(path))
    return path.stem + ".txt", dos_text(path.read_bytes())


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.splitlines()[0])
    archive, folder, files = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
    for name in files:
        if not pathlib.Path(name).is_file():
            sys.exit(f"dist-windows: {name} is missing (make windows builds the programs)")
    stamp = time.localtime(max(pathlib.Path(name).stat().st_mtime for name in files))[:6]
    partial = archive.with_suffix(".zip.part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as package:
        for name in files:
            inside, data = entry(pathlib.Path(name))
            info = zipfile.ZipInfo(f"{folder}/{inside}", stamp)
            info.external_attr = 0o644 << 16
            package.writestr(info, data, zipfile.ZIP_DEFLATED)
    partial.replace(archive)
    print(f"{archive}: {', '.join(package.namelist())}")


if __name__ == "__main__":
    main()
