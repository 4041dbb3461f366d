#!/bin/sh
# Installs what a part of the work needs when it is missing, on Debian or
# Ubuntu: as root through apt-get itself, never through sudo; otherwise it
# prints the exact command and stops: "sudo apt-get ..." where sudo is
# installed, the apt-get line to run as root where it is not.
# VORN_DEPS_SUDO=sudo (a command and its words) lets a user that is not root
# install through it instead, when that command is installed.
#
#   scripts/deps.sh [GROUP...]      GROUP: build, test, fuzz, cross, windows, zip, dist,
#                                   deb, bench
#                                   (default: build test)
#
# Each group is a list of lines "package  check": the Debian package, and a
# shell command that succeeds when what the package provides is there. A new
# need is one more line; a new group is one more variable NEEDS_<group>.
set -eu

# shellcheck disable=SC2034  # read through eval below
NEEDS_build='
cmake         command -v cmake
g++           command -v c++
make          command -v make
libssl-dev    test -f /usr/include/openssl/evp.h
libcurl4-openssl-dev  test -f /usr/include/x86_64-linux-gnu/curl/curl.h -o -f /usr/include/curl/curl.h
libexpat1-dev         test -f /usr/include/expat.h
'
# boto3 makes and reads the objects of the object-store tests; moto_server,
# the store they run against, is not among Debian's packages: where it is
# missing those tests say so and are skipped.
# shellcheck disable=SC2034
NEEDS_test='
libgtest-dev  test -f /usr/include/gtest/gtest.h
python3       command -v python3
tmux          command -v tmux
time          test -x /usr/bin/time
par2          command -v par2
python3-boto3 python3 -c "import boto3"
'
# The sanitized suite and the fuzz targets: clang with its sanitizer and
# libFuzzer runtimes.
# shellcheck disable=SC2034
NEEDS_fuzz='
clang               command -v clang++
libclang-rt-14-dev  test -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a"
'
# The Windows programs alone (the zip): the mingw-w64 cross compilers.
# shellcheck disable=SC2034
NEEDS_cross='
mingw-w64     command -v x86_64-w64-mingw32-g++-posix
'
# The Windows build and its tests: the cross compilers, wine, and
# GoogleTest's source, which the cross build compiles for Windows.
# shellcheck disable=SC2034
NEEDS_windows='
mingw-w64     command -v x86_64-w64-mingw32-g++-posix
wine64        test -x /usr/lib/wine/wine64
googletest    test -f /usr/src/googletest/googletest/CMakeLists.txt
'
# The Debian package: dpkg-deb packs it, dpkg-shlibdeps (dpkg-dev) finds the
# libraries the programs need, lintian checks it (man-db lets lintian check
# the manual pages); git gives every file the last commit's time.
# shellcheck disable=SC2034
NEEDS_deb='
dpkg-dev      command -v dpkg-shlibdeps
binutils      command -v strip
lintian       command -v lintian
man-db        command -v man
git           command -v git
'
# The Windows zip: groff renders the manual pages as text, Python zips them.
# shellcheck disable=SC2034
NEEDS_zip='
groff-base    command -v groff
python3       command -v python3
'
# The source release: git archives the commit, gzip packs it.
# shellcheck disable=SC2034
NEEDS_dist='
git           command -v git
gzip          command -v gzip
'
# The benchmarks: GNU time for the peak memory, the tools that make the
# XFS and btrfs file systems of the rows on loop-mounted images, and ISA-L,
# which the multiply-add's row is compared with.
# shellcheck disable=SC2034
NEEDS_bench='
time          test -x /usr/bin/time
xfsprogs      test -x /usr/sbin/mkfs.xfs -o -x /sbin/mkfs.xfs
btrfs-progs   test -x /usr/sbin/mkfs.btrfs -o -x /sbin/mkfs.btrfs
openssl       command -v openssl
par2          command -v par2
libisal-dev   test -f /usr/include/isa-l/erasure_code.h -o -f /usr/include/isa-l.h
'

missing=""
[ $# -gt 0 ] || set -- build test
for group in "$@"; do
  eval "needs=\${NEEDS_$group-}" || true
  if [ -z "$needs" ]; then
    echo "deps.sh: no such group: $group" >&2
    exit 2
  fi
  while read -r package check; do
    [ -n "$package" ] || continue
    if ! sh -c "$check" >/dev/null 2>&1; then
      case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac
    fi
  done <<LIST
$needs
LIST
done
[ -n "$missing" ] || exit 0

command="apt-get install -y -q$missing"  # split into words where it runs
# Root installs itself, whatever VORN_DEPS_SUDO says; anyone else through
# VORN_DEPS_SUDO only when its command is there.
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif [ -n "${VORN_DEPS_SUDO-}" ] && command -v "${VORN_DEPS_SUDO%% *}" >/dev/null 2>&1; then
  sudo="$VORN_DEPS_SUDO"
else
  echo "deps.sh: missing:$missing" >&2
  if command -v sudo >/dev/null 2>&1; then
    echo "Install them with:" >&2
    echo "    sudo $command" >&2
  else
    echo "Install them as root (there is no sudo here) with:" >&2
    echo "    $command" >&2
  fi
  exit 1
fi
echo "deps.sh: installing$missing"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086  # VORN_DEPS_SUDO and the command are words
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo $command
