#!/usr/bin/env bash
# The Debian package as `dpkg-buildpackage -us -uc -b` builds it from a clean copy of this
# source tree, once, without its tests (DEB_BUILD_OPTIONS=nocheck: they are this tree's own),
# with as many jobs as the machine has processors. Checks the packages it gives (the program and
# its -dbgsym), their fields, that every file carries the time SOURCE_DATE_EPOCH gives and no
# later one, and lintian --pedantic where lintian is installed.
# Usage: deb_test.sh SOURCE_TREE. Exit status 77 (skipped) without debhelper.
set -euo pipefail
source="$(cd "$1" && pwd)"

for tool in dpkg-buildpackage dh dh_auto_configure; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/deps installs debhelper)"
        exit 77
    fi
done

work="$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/kv_deb_XXXXXX")")"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# A clean copy: the files git knows and those it would add, without any build tree.
tree="$work/kronvel"
mkdir -p "$tree"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -co --exclude-standard -z | tar --null -cf - -T -) |
        tar -xf - -C "$tree"
else
    (cd "$source" && tar --exclude=./build -cf - .) | tar -xf - -C "$tree"
fi
epoch="$(cd "$tree" && dpkg-parsechangelog -STimestamp)"
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" SOURCE_DATE_EPOCH="$epoch" \
    dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
    { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage"; }
if grep -E "warning: " "$work/build.log" | grep -v "^dpkg-" | grep -q .; then
    grep -E "warning: " "$work/build.log" | grep -v "^dpkg-" | head -n 20
    fail "the package build warns"
fi

version="$(cd "$tree" && dpkg-parsechangelog -SVersion)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
deb="$work/kronvel_${version}_${arch}.deb"
dbgsym="$work/kronvel-dbgsym_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work")"
[ -f "$dbgsym" ] || fail "no -dbgsym package: $(ls "$work")"

# The fields the build values give; the libraries' own packages worked out by dh_shlibdeps.
maintainer="$(sed -n 's/^KRONVEL_MAINTAINER:STRING=//p' "$tree"/obj-*/CMakeCache.txt)"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "Depends not worked out from the libraries"
dpkg-deb -f "$deb" Depends | grep -q "qt6-translations-l10n" || fail "Depends lacks Qt's translations"
homepage="$(sed -n 's/^KRONVEL_HOMEPAGE:STRING=//p' "$tree"/obj-*/CMakeCache.txt)"
[ "$(dpkg-deb -f "$deb" Homepage)" = "$homepage" ] || fail "Homepage: $(dpkg-deb -f "$deb" Homepage)"
[ ! -e "$work/kronvel/debian/kronvel/DEBIAN/postinst" ] || fail "the package has maintainer scripts"

# No file of either package carries a time after SOURCE_DATE_EPOCH (the build time).
for package in "$deb" "$dbgsym"; do
    late="$(dpkg-deb --fsys-tarfile "$package" | TZ=UTC tar -tvf - --full-time |
            awk -v limit="$(date -u -d "@$epoch" '+%F %T')" '$4 " " $5 > limit { print $NF }')"
    [ -z "$late" ] || fail "files after SOURCE_DATE_EPOCH in $(basename "$package"): $late"
done

# Nothing names the folder it was built in, so a build elsewhere gives the same bytes.
dpkg-deb -x "$deb" "$work/unpacked"
if grep -rlF "$tree" "$work/unpacked" | grep -q .; then
    fail "files that name the build folder: $(grep -rlF "$tree" "$work/unpacked")"
fi

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for path in ./usr/bin/kronvel ./usr/bin/kronvel-cli ./usr/lib/kronvel/libkronvel_xlsx.so \
            ./usr/share/man/man1/kronvel-cli.1.gz ./usr/share/doc/kronvel/copyright \
            ./usr/share/bash-completion/completions/kronvel-cli; do
    grep -qx -- "$path" "$work/contents" || fail "$path is not in the package"
done

if command -v lintian >/dev/null; then
    lintian --pedantic --fail-on error,warning,pedantic "$deb" "$dbgsym" >"$work/lintian.log" 2>&1 ||
        { cat "$work/lintian.log"; fail "lintian --pedantic"; }
else
    echo "note: lintian is not installed; the package is not checked with it"
fi
echo "The package builds: $(basename "$deb") and $(basename "$dbgsym")"
