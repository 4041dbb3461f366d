#!/bin/sh
# Packs the release build into a Debian package:
#
#   scripts/make-deb.sh BUILD_DIR VERSION OUT_DIR   (SOURCE_DATE_EPOCH set)
#
# BUILD_DIR holds a configured and built Release tree; the package is
# OUT_DIR/vorn_VERSION_ARCH.deb. Its tree is staged in BUILD_DIR/deb/debian/vorn by
# CMake's own install rules (prefix /usr, stripped), with the manual pages,
# the README and the changelog compressed as Debian's policy asks. The
# run-time dependencies are what dpkg-shlibdeps finds the built programs
# need, libcrypto included, which vorn loads only to make a hash. Every
# file's time is SOURCE_DATE_EPOCH and every owner root, so two builds of
# one commit give the same bytes.
set -eu
[ $# -eq 3 ] || { sed -n 's/^#   //p' "$0" >&2; exit 2; }
version=$2
build=$(cd "$1" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
: "${SOURCE_DATE_EPOCH:?make-deb.sh: SOURCE_DATE_EPOCH is not set}"
src=$(cd "$(dirname "$0")/.." && pwd)
arch=$(dpkg --print-architecture)
# dpkg-shlibdeps wants the tree where a Debian source tree keeps it,
# debian/PACKAGE beside debian/control.
stage=$build/deb
root=$stage/debian/vorn
doc=$root/usr/share/doc/vorn
umask 022

rm -rf "$stage"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
# What dh_strip takes out beyond the symbols: the compilers' notes.
strip --remove-section=.comment --remove-section=.note "$root"/usr/bin/*
gzip -9n "$root"/usr/share/man/man1/*.1
mkdir -p "$doc"
gzip -9n <"$src/README.md" >"$doc/README.md.gz"
cp "$src/packaging/copyright" "$doc/copyright"
date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/" "$src/packaging/changelog.in" |
  gzip -9n >"$doc/changelog.gz"

mkdir -p "$root/DEBIAN"
printf 'Source: vorn\n\nPackage: vorn\nArchitecture: any\n' >"$stage/debian/control"
# vorn opens libcrypto itself when a run makes a hash, so no program names
# it: dpkg-shlibdeps is also shown a probe, kept out of the package, that
# links the functions vorn/manifest/posix/sha256.cpp looks up, and the
# package depends on the library as on one the programs link.
probe=$stage/debian/libcrypto-probe
mkdir -p "$probe/DEBIAN" "$probe/usr/bin"
cat >"$probe/probe.c" <<'EOF'
#include <openssl/crypto.h>
#include <openssl/evp.h>
int main(void) {
  void *used[] = {(void *)OPENSSL_init_crypto, (void *)EVP_MD_CTX_new, (void *)EVP_MD_CTX_free,
                  (void *)EVP_sha256, (void *)EVP_DigestInit_ex, (void *)EVP_DigestUpdate,
                  (void *)EVP_DigestFinal_ex};
  return used[0] == 0;
}
EOF
"${CC:-cc}" "$probe/probe.c" -o "$probe/usr/bin/probe" -lcrypto
depends=$(cd "$stage" && dpkg-shlibdeps -O debian/vorn/usr/bin/* debian/libcrypto-probe/usr/bin/probe)
depends=${depends#shlibs:Depends=}
# A program linked statically needs no library: then there is no Depends.
[ -n "$depends" ] || depends_line='/^Depends: /d'

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
# Installed-Size as dpkg-gencontrol counts it: each file's KiB, rounded up.
size=$(find "$root/usr" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
sed -e "${depends_line-}" -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" \
  -e "s|@INSTALLED_SIZE@|$size|" -e "s|@DEPENDS@|$depends|" \
  "$src/packaging/control.in" >"$root/DEBIAN/control"
chmod 0644 "$root/DEBIAN/control"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/vorn_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb.part" >/dev/null
mv "$deb.part" "$deb"
echo "$deb"
