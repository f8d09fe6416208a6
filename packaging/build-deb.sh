#!/usr/bin/env bash
# The Debian package of a built folder: the plug-ins in /usr/lib/vst3, lv2 and
# clap, morvane-render and the standalone in /usr/bin with their manual pages,
# the copyright file and a changelog, Depends computed from the libraries the
# binaries link. The version is the project's, read from the build's cache.
# Prints the path of the package made in OUT-DIR.
# Usage: packaging/build-deb.sh BUILD-DIR OUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
homepage=$(cache_value MORVANE_HOME_PAGE)
dpf=$(cache_value DPF_DIR)
[ -n "$version" ] && [ -n "$dpf" ] || { echo "build-deb: $build is not a configured build of the project" >&2; exit 1; }
package=$(sed -n 's/^Package: //p' "$here/control")
maintainer=$(sed -n 's/^Maintainer: //p' "$here/control")
arch=$(dpkg --print-architecture)
# Dates and file times from the last commit, so that the same sources make the same package.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2> /dev/null || date +%s)
export SOURCE_DATE_EPOCH

# The package's folder as Debian's tools expect it: debian/PACKAGE beside debian/control.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/debian/$package
mkdir -p "$stage"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" > "$work/debian/control"

DESTDIR="$stage" cmake --install "$build" --prefix /usr > "$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; exit 1; }
cd "$stage"
plugins=(usr/lib/vst3/MorvaneCorlinde.vst3/Contents/"$(uname -m)"-linux/MorvaneCorlinde.so
         usr/lib/lv2/MorvaneCorlinde.lv2/MorvaneCorlinde.so usr/lib/clap/MorvaneCorlinde.clap)
programs=(usr/bin/morvane-render usr/bin/morvane-corlinde)
for file in "${plugins[@]}" "${programs[@]}"; do
  [ -f "$file" ] || { echo "build-deb: $build has no $file to package (build the plug-ins first)" >&2; exit 1; }
done

# As Debian ships binaries: stripped, modules not executable, manuals compressed.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "${plugins[@]}"
strip --remove-section=.comment --remove-section=.note "${programs[@]}"
find . -type d -exec chmod 0755 {} +
find . -type f -exec chmod 0644 {} +
chmod 0755 "${programs[@]}"
gzip -9n usr/share/man/man1/*.1

doc=usr/share/doc/$package
mkdir -p "$doc"
# The copyright file: ours and the notices of what is compiled in, each
# "@include ROOT/..." or "@include DPF/..." line replaced by that file (with
# Unix line ends).
awk -v root="$root" -v dpf="$dpf" '
  /^@include / {
    file = $2; sub(/^ROOT/, root, file); sub(/^DPF/, dpf, file)
    while ((status = (getline line < file)) > 0) { sub(/\r$/, "", line); print line }
    if (status < 0) { print "build-deb: cannot read " file > "/dev/stderr"; exit 1 }
    close(file); next
  }
  { print }' "$here/copyright" > "$doc/copyright"
printf '%s (%s) unstable; urgency=medium\n\n  * Morvane Corlinde %s.\n\n -- %s  %s\n' \
  "$package" "$version" "$version" "$maintainer" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")" | gzip -9n > "$doc/changelog.gz"
chmod 0644 "$doc"/*

# Depends: the packages of the libraries every binary links, with the versions
# their symbols need (DEBIAN marks the package's root for dpkg-shlibdeps).
mkdir DEBIAN
depends=$(cd "$work" && dpkg-shlibdeps -O "${plugins[@]/#/debian/$package/}" "${programs[@]/#/debian/$package/}" \
            | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "build-deb: dpkg-shlibdeps found no libraries" >&2; exit 1; }

find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum > DEBIAN/md5sums
installed_size=$(du -s -k --apparent-size usr | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@INSTALLED_SIZE@|$installed_size|" \
    -e "s|@DEPENDS@|$depends|" -e "s|@HOMEPAGE@|$homepage|" "$here/control" > DEBIAN/control
chmod 0644 DEBIAN/*
find . -newermt "@$SOURCE_DATE_EPOCH" -exec touch --no-dereference -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/${package}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" > /dev/null
echo "$deb"
