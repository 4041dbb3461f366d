"""The set-up scripts as a fresh machine meets them: scripts/deps.sh installs as
root through apt-get itself and never through sudo, lets another user
install through VORN_DEPS_SUDO only when that command is there, and
otherwise prints the one command that installs what is missing; make dist
needs git and gzip alone.

Each case runs with a PATH of its own: a scratch folder holding stand-ins
for id (the user it reports), sudo (which runs its command as root) and
apt-get (which records what it was asked and as whom), beside the few real
tools the case needs, so nothing is installed and every check of deps.sh
that looks for a command finds it missing."""
import os
import pathlib
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
DEPS = SOURCE / "scripts" / "deps.sh"

FAKE_ID = """#!/bin/sh
[ "$1" = -u ] && echo "$FAKE_UID"
"""
FAKE_SUDO = """#!/bin/sh
FAKE_UID=0 exec "$@"
"""
FAKE_APT_GET = """#!/bin/sh
echo "uid=$FAKE_UID apt-get $*" >>"$APT_LOG"
"""


def tool_folder(root, with_sudo, real_tools=("sh",)):
    """A folder for PATH: the stand-ins, sudo only when asked, and links to the real tools."""
    folder = root / "bin"
    folder.mkdir()
    scripts = {"id": FAKE_ID, "apt-get": FAKE_APT_GET, **({"sudo": FAKE_SUDO} if with_sudo else {})}
    for name, text in scripts.items():
        (folder / name).write_text(text)
        (folder / name).chmod(0o755)
    for name in real_tools:
        (folder / name).symlink_to(shutil.which(name))
    return folder


class DepsSudoDecision(unittest.TestCase):
    # uid, sudo installed, VORN_DEPS_SUDO, who runs apt-get (None: nobody), the command printed
    CASES = [
        (0, True, "sudo", "", None),
        (0, False, "sudo", "", None),
        (0, False, None, "", None),
        (0, True, None, "", None),
        (1000, True, "sudo", "sudo ", None),
        (1000, False, "sudo", None, "apt-get"),
        (1000, True, None, None, "sudo apt-get"),
        (1000, False, None, None, "apt-get"),
    ]

    def run_deps(self, uid, with_sudo, sudo_setting):
        root = pathlib.Path(tempfile.mkdtemp(prefix="vorn-deps-"))
        self.addCleanup(shutil.rmtree, root, True)
        folder = tool_folder(root, with_sudo)
        log = root / "apt.log"
        env = {"PATH": str(folder), "FAKE_UID": str(uid), "APT_LOG": str(log)}
        if sudo_setting is not None:
            env["VORN_DEPS_SUDO"] = sudo_setting
        done = subprocess.run(["/bin/sh", str(DEPS), "build"], env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=60)
        return done, (log.read_text().splitlines() if log.exists() else [])

    def test_who_installs(self):
        for uid, with_sudo, setting, runner, printed in self.CASES:
            with self.subTest(uid=uid, sudo_installed=with_sudo, VORN_DEPS_SUDO=setting):
                done, calls = self.run_deps(uid, with_sudo, setting)
                # cmake, g++ and make are never on this PATH.
                missing = re.search(r"deps.sh: (?:installing|missing:)((?: \S+)+)\n", done.stdout + done.stderr)
                self.assertIsNotNone(missing, done.stdout + done.stderr)
                packages = missing.group(1)
                for package in ("cmake", "g++", "make"):
                    self.assertIn(f" {package}", packages)
                if runner is not None:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    # apt-get ran as root every time, through sudo only when not root.
                    self.assertEqual(calls, ["uid=0 apt-get update -q", f"uid=0 apt-get install -y -q{packages}"])
                    self.assertIn("deps.sh: installing", done.stdout)
                else:
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(calls, [], "nothing is installed by a user that cannot")
                    # The last line is the command, whole, to paste as it stands.
                    self.assertEqual(done.stderr.splitlines()[-1], f"    {printed} install -y -q{packages}")
                    self.assertEqual("as root" in done.stderr, printed == "apt-get", done.stderr)


@unittest.skipUnless((SOURCE / ".git").exists(), "make dist archives a git checkout, and this is none")
class DistNeedsGitAndGzip(unittest.TestCase):
    def make_dist(self, **settings):
        root = pathlib.Path(tempfile.mkdtemp(prefix="vorn-dist-"))
        self.addCleanup(shutil.rmtree, root, True)
        # make and the POSIX shell tools the recipe runs, git and gzip: no compiler,
        # cmake, python or dpkg.
        folder = tool_folder(root, False, ("sh", "make", "sed", "mkdir", "mv", "rm", "echo", "git", "gzip"))
        env = {"PATH": str(folder), "HOME": str(root), "FAKE_UID": "1000", "APT_LOG": str(root / "apt.log"),
               **settings}
        done = subprocess.run(["make", "--no-print-directory", "-C", str(SOURCE), "dist", f"BUILD={root / 'b'}"],
                              env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
        self.assertFalse((root / "apt.log").exists(), "make dist asked for nothing to be installed")
        return done, root

    def test_a_dist_without_its_commit_fails_and_leaves_no_tarball(self):
        nowhere = pathlib.Path("/nonexistent/vorn.git")
        self.assertFalse(nowhere.exists())
        done, root = self.make_dist(GIT_DIR=str(nowhere))
        self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("dist: the source release is made from the last commit of a git checkout", done.stderr)
        self.assertEqual(list((root / "b-release").glob("*.tar.gz")) if (root / "b-release").exists() else [], [])

    def test_make_dist_with_git_gzip_and_the_shell_tools_alone(self):
        done, root = self.make_dist()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        tarballs = list((root / "b-release").glob("vorn-*.tar.gz"))
        self.assertEqual(len(tarballs), 1, done.stdout)
        folder_name = tarballs[0].name[: -len(".tar.gz")]
        with tarfile.open(tarballs[0]) as archive:
            names = sorted(m.name[len(folder_name) + 1:] for m in archive.getmembers() if not m.isdir())
        committed = subprocess.run(["git", "-C", str(SOURCE), "ls-tree", "-r", "--name-only", "HEAD"],
                                   capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual(names, sorted(committed))


if __name__ == "__main__":
    unittest.main()
