#!/usr/bin/env python3
"""Checks the packages as a user gets them (make check-packages; .ci/run runs it):

    check-packages.py --version V --deb DEB --dist TARBALL [--zip ZIP]

- the .deb: its files (dpkg-deb -c) are exactly the expected ones, owned by root, with
  their modes; its fields name the version and the architecture, and its Depends names
  the package of every library the programs load; unpacked (dpkg-deb -x) its programs
  run and name the version; lintian reports no error and no warning; a second build in
  another directory gives the same bytes;
- make install and make uninstall with PREFIX and DESTDIR: the stripped programs and
  the manual pages, then nothing left, also when make deb has installed the same build
  in between and when the uninstall is made from a build tree that never installed;
- the source release: the committed files of HEAD in vorn-V/, and, unpacked in a scratch
  directory, `make run` and `make test` pass there and `make deb` gives the same package;
- with --zip, the Windows zip: its folder names the version, and its README.txt holds
  the Windows part of the README only, which tells how to make a manifest, check the
  pieces with --verify (in the words it writes) and --join them.

Each check prints one line; the first failure ends the run with exit code 1."""
import argparse
import gzip
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent
DOC = "./usr/share/doc/vorn/"
MAN = "./usr/share/man/man1/"
# Every entry of the package: path, mode as dpkg-deb -c shows it.
DEB_FILES = {
    "./": "drwxr-xr-x",
    "./usr/": "drwxr-xr-x",
    "./usr/bin/": "drwxr-xr-x",
    "./usr/bin/crlines": "-rwxr-xr-x",
    "./usr/bin/vorn": "-rwxr-xr-x",
    "./usr/share/": "drwxr-xr-x",
    "./usr/share/doc/": "drwxr-xr-x",
    DOC: "drwxr-xr-x",
    DOC + "README.md.gz": "-rw-r--r--",
    DOC + "changelog.gz": "-rw-r--r--",
    DOC + "copyright": "-rw-r--r--",
    "./usr/share/man/": "drwxr-xr-x",
    MAN: "drwxr-xr-x",
    MAN + "crlines.1.gz": "-rw-r--r--",
    MAN + "vorn.1.gz": "-rw-r--r--",
}
INSTALLED = ["bin/crlines", "bin/vorn", "share/man/man1/crlines.1", "share/man/man1/vorn.1"]


class CheckFailed(Exception):
    pass


def ok(what):
    print(f"ok: {what}", flush=True)


def expect(condition, what, detail=""):
    if not condition:
        raise CheckFailed(f"{what}{': ' + detail if detail else ''}")
    ok(what)


def run(args, **kwargs):
    """The command's standard output; its failure is a failed check with its output."""
    done = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)
    if done.returncode != 0:
        raise CheckFailed(f"{' '.join(map(str, args))} exited with {done.returncode}:\n"
                          f"{done.stdout[-3000:]}{done.stderr[-3000:]}")
    return done.stdout


def make(*args, cwd=SOURCE):
    return run(["make", "--no-print-directory", "-C", str(cwd), *args])


def check_listing(deb):
    entries = {}
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        mode, owner, _size, _date, _time, name = line.split(None, 5)
        entries[name] = (mode, owner)
    expect(sorted(entries) == sorted(DEB_FILES), "the package holds exactly the expected files",
           f"extra {sorted(set(entries) - set(DEB_FILES))}, missing {sorted(set(DEB_FILES) - set(entries))}")
    wrong = {name: got for name, got in entries.items() if got != (DEB_FILES[name], "root/root")}
    expect(not wrong, "every entry has its mode and is owned by root", str(wrong))


def field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).strip()


def library_packages(program):
    """The packages holding the shared libraries the program loads."""
    packages = set()
    for line in run(["ldd", program]).splitlines():
        found = re.search(r"=> (/\S+)", line)
        if not found:
            continue
        path = found.group(1)
        alternatives = [path, re.sub(r"^/usr/", "/", path), "/usr" + path]
        for candidate in alternatives:
            owner = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
            if owner.returncode == 0:
                packages.add(owner.stdout.split(":")[0])
                break
        else:
            raise CheckFailed(f"{program} loads {path}, which no package holds")
    return packages


def opened_library_packages(program):
    """The packages holding the libcrypto the program opens itself to make a hash: named in
    the program by its versioned name, found where the loader's cache has it."""
    sonames = {m.decode() for m in re.findall(rb"libcrypto\.so\.[0-9]+", program.read_bytes())}
    expect(bool(sonames), f"{program.name} names the libcrypto it opens", "no libcrypto.so.N in it")
    cache = run(["/sbin/ldconfig", "-p"])
    packages = set()
    for soname in sonames:
        paths = re.findall(rf"^\s*{re.escape(soname)} .*=> (/\S+)$", cache, re.M)
        expect(bool(paths), f"the loader's cache has {soname}")
        owner = subprocess.run(["dpkg", "-S", os.path.realpath(paths[0])], capture_output=True, text=True)
        expect(owner.returncode == 0, f"a package holds {soname}", owner.stderr)
        packages.add(owner.stdout.split(":")[0])
    return packages


def check_fields_and_programs(deb, version, scratch):
    expect(field(deb, "Version") == version, f"the package's version is {version}")
    arch = run(["dpkg", "--print-architecture"]).strip()
    expect(field(deb, "Architecture") == arch, f"the package's architecture is {arch}")
    expect(pathlib.Path(deb).name == f"vorn_{version}_{arch}.deb", "the package is named vorn_VERSION_ARCH.deb")
    root = scratch / "deb"
    run(["dpkg-deb", "-x", deb, root])
    for program in ("vorn", "crlines"):
        line = run([root / "usr/bin" / program, "--version"])
        expect(line == f"{program} {version}\n", f"the unpacked {program} --version says {program} {version}", line)
    depends = {part.split()[0] for part in field(deb, "Depends").split(",") if part.strip()}
    needed = (library_packages(root / "usr/bin/vorn") | library_packages(root / "usr/bin/crlines")
              | opened_library_packages(root / "usr/bin/vorn"))
    expect(needed <= depends, f"Depends names the packages of the libraries the programs load ({', '.join(sorted(needed)) or 'none'})",
           f"Depends: {sorted(depends)}")
    changelog = gzip.decompress((root / DOC / "changelog.gz").read_bytes()).decode()
    expect(changelog.startswith(f"vorn ({version}) "), "the changelog's entry names the version", changelog[:60])


def check_lintian(deb):
    done = subprocess.run(["lintian", "--fail-on", "error,warning", deb], capture_output=True, text=True)
    print("lintian says:\n" + "".join(f"    {line}\n" for line in (done.stdout + done.stderr).splitlines()), end="")
    tags = [line for line in done.stdout.splitlines() if re.match(r"[EW]: ", line)]
    expect(done.returncode == 0 and not tags, "lintian reports no error and no warning", "\n".join(tags))


def check_reproducible(deb, version, scratch):
    """A second package, built from the same commit in another directory, is the same bytes."""
    make("deb", f"BUILD={scratch / 'again'}")
    again = next((scratch / "again-release").glob(f"vorn_{version}_*.deb"))
    expect(pathlib.Path(deb).read_bytes() == again.read_bytes(),
           "a second build in another directory gives the same package, byte for byte", f"cmp {deb} {again}")


def check_install(version, scratch):
    dest, prefix = scratch / "dest", "/opt/vorn"
    make("install", f"DESTDIR={dest}", f"PREFIX={prefix}")
    top = dest / prefix.lstrip("/")
    files = sorted(str(p.relative_to(top)) for p in top.rglob("*") if not p.is_dir())
    expect(files == INSTALLED, f"make install DESTDIR=... PREFIX={prefix} installs the programs and manual pages", str(files))
    sections = run(["readelf", "-S", "-W", top / "bin/vorn"])
    expect(".symtab" not in sections and ".debug_info" not in sections, "the installed vorn is stripped")
    line = run([top / "bin/vorn", "--version"])
    expect(line == f"vorn {version}\n", "the installed vorn runs", line)
    make("uninstall", f"DESTDIR={dest}", f"PREFIX={prefix}")
    left = sorted(str(p.relative_to(top)) for p in top.rglob("*") if not p.is_dir())
    expect(not left, "make uninstall with the same DESTDIR and PREFIX leaves none of them", str(left))
    # make uninstall takes what it removes from what make install put in place: the list
    # must outlive another install of the same build (make deb's, which writes CMake's
    # install manifest again with the package's paths), and a build tree that never
    # installed takes it from the build's own install rules.
    for before, build, what in (
            (["deb"], [], "after make deb installed the same build into its package"),
            # the tree check_reproducible built and packed, which never installed
            ([], [f"BUILD={scratch / 'again'}"], "from a build tree that has not installed")):
        make("install", f"DESTDIR={dest}", f"PREFIX={prefix}")
        files = sorted(str(p.relative_to(top)) for p in top.rglob("*") if not p.is_dir())
        expect(files == INSTALLED, "make install installs them again", str(files))
        for target in before:
            make(target)
        make("uninstall", f"DESTDIR={dest}", f"PREFIX={prefix}", *build)
        left = sorted(str(p.relative_to(top)) for p in top.rglob("*") if not p.is_dir())
        expect(not left, f"make uninstall {what} leaves none of them", str(left))


def check_dist(tarball, deb, version, scratch):
    folder = f"vorn-{version}"
    with tarfile.open(tarball) as archive:
        names = sorted(m.name[len(folder) + 1:] for m in archive.getmembers() if not m.isdir())
        archive.extractall(scratch)
    committed = sorted(run(["git", "-C", SOURCE, "ls-tree", "-r", "--name-only", "HEAD"]).splitlines())
    expect(names == committed, f"the source release holds the committed files of HEAD in {folder}/",
           f"extra {sorted(set(names) - set(committed))[:5]}, missing {sorted(set(committed) - set(names))[:5]}")
    tree = scratch / folder
    shown = make("run", cwd=tree)
    pieces = sorted(p.name for p in (tree / "build/run").iterdir())
    expect("Created SAMPLE.1" in shown and pieces == ["SAMPLE.1", "SAMPLE.2", "SAMPLE.3", "SAMPLE.TXT"],
           "make run in the unpacked source release splits the sample", shown[-400:])
    summary = [line for line in make("test", cwd=tree).splitlines() if "tests passed" in line]
    expect(summary, "make test in the unpacked source release passes", "no CTest summary")
    print(f"    {summary[-1]}")
    # Unpacked, the files carry the commit's time, which make deb takes there for lack of git.
    make("deb", cwd=tree)
    again = tree / "build-release" / pathlib.Path(deb).name
    expect(again.read_bytes() == pathlib.Path(deb).read_bytes(),
           "make deb in the unpacked source release gives the same package, byte for byte")


def check_zip(archive, version):
    folder = f"vorn-{version}-windows"
    with zipfile.ZipFile(archive) as package:
        names = sorted(package.namelist())
        readme = package.read(f"{folder}/README.txt").decode() if f"{folder}/README.txt" in names else ""
    expected = sorted(f"{folder}/{name}" for name in ("README.txt", "crlines.exe", "crlines.txt", "vorn.exe", "vorn.txt"))
    expect(names == expected, f"the zip holds the programs, manuals and README in {folder}/", str(names))
    expect("## Windows" in readme and version in readme, "the zip's README.txt holds the Windows part and the version")
    expect(not any(part in readme for part in ("## How vorn behaves on a Unix host", "CONTRIBUTING.md",
                                                "make test")),
           "the zip's README.txt leaves out the Unix and developer sections")
    # A Windows user has README.txt and the manuals alone: it must say how to send pieces
    # and check them, in the words the programs write.
    flat = " ".join(readme.split())
    wanted = ("--manifest", "--verify", "--join", "NAME: OK", "NAME: FAILED", "missing", "wrong length",
              "changed", "unreadable", "All N pieces OK", "F of N pieces FAILED", "Nothing joined.")
    lacking = [words for words in wanted if words not in flat]
    expect(not lacking, "the zip's README.txt tells how to make a manifest, --verify the pieces and --join them",
           f"it lacks {lacking}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--deb", required=True)
    parser.add_argument("--dist", required=True)
    parser.add_argument("--zip")
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="vorn-packages-"))
    try:
        check_listing(args.deb)
        check_fields_and_programs(args.deb, args.version, scratch)
        check_lintian(args.deb)
        check_reproducible(args.deb, args.version, scratch)
        check_install(args.version, scratch)
        check_dist(args.dist, args.deb, args.version, scratch)
        if args.zip:
            check_zip(args.zip, args.version)
    except CheckFailed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("all package checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
