#!/usr/bin/env bash
# The Debian package of the build, as a producer's package manager meets it:
# lintian finds no error in it; dpkg installs it into a throwaway root whose
# package database is a copy of this machine's (so its Depends are checked
# against what is installed here); lv2ls finds the LV2 plug-in there, the CLAP
# and VST3 modules are where hosts look, morvane-render runs; and removing it
# leaves nothing behind. Exits 77 (skipped) only when dpkg cannot work here.
# Usage: package-test.sh BUILD-DIR WORKDIR LV2-URI
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)
build=$1
work=$2
uri=$3
failed=0

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# dpkg as root, for real or (as a user) under fakeroot; sbin on PATH for its checks.
dpkg_as_root=(env PATH="/usr/sbin:/usr/bin:/sbin:/bin")
if [ "$(id -u)" -ne 0 ]; then
  command -v fakeroot > /dev/null || { echo "SKIP: not root, and no fakeroot for dpkg"; exit 77; }
  dpkg_as_root+=(fakeroot)
fi

rm -rf "$work"
mkdir -p "$work"
deb=$(bash "$source_root/packaging/build-deb.sh" "$build" "$work/out") || { echo "FAIL: the package was not made" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$(basename "$deb")" = "morvane-corlinde_${version}_$(dpkg --print-architecture).deb" ] \
  || fail "the package is named $(basename "$deb")"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libfftw3-double3 libstdc++6; do
  [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
done

lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian finds errors"; }
cat "$work/lintian.log"

# The throwaway root: a package database that knows this machine's packages.
target=$work/root
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$target/var/lib/dpkg/status"
touch "$target/var/lib/dpkg/available"
# (dpkg notes that the other packages' file lists are missing: they are not needed.)
if ! "${dpkg_as_root[@]}" dpkg --root="$target" --install "$deb" > "$work/install.log" 2>&1; then
  grep -v "files list file for package" "$work/install.log"
  if grep -q "requires superuser privilege\|Operation not permitted" "$work/install.log"; then
    echo "SKIP: dpkg cannot install into a scratch root here"
    exit 77
  fi
  fail "dpkg --install failed"
fi

LV2_PATH="$target/usr/lib/lv2" lv2ls | grep -qxF "$uri" || fail "lv2ls does not find $uri in /usr/lib/lv2"
vst3="$target/usr/lib/vst3/MorvaneCorlinde.vst3/Contents/$(uname -m)-linux/MorvaneCorlinde.so"
nm -D --defined-only "$vst3" 2> /dev/null | grep -qw GetPluginFactory || fail "no VST3 module in /usr/lib/vst3"
nm -D --defined-only "$target/usr/lib/clap/MorvaneCorlinde.clap" 2> /dev/null | grep -qw clap_entry \
  || fail "no CLAP module in /usr/lib/clap"
[ "$("$target/usr/bin/morvane-render" --version)" = "Morvane Corlinde $version" ] || fail "morvane-render --version"
[ -x "$target/usr/bin/morvane-corlinde" ] || fail "no standalone in /usr/bin"
for page in morvane-render morvane-corlinde; do
  man -l "$target/usr/share/man/man1/$page.1.gz" > /dev/null 2>&1 || fail "no manual page for $page"
done
[ -s "$target/usr/share/doc/morvane-corlinde/copyright" ] || fail "no copyright file"

"${dpkg_as_root[@]}" dpkg --root="$target" --purge morvane-corlinde > "$work/purge.log" 2>&1 \
  || { grep -v "files list file for package" "$work/purge.log"; fail "dpkg --purge failed"; }
left=$(find "$target" -mindepth 1 ! -path "$target/var" ! -path "$target/var/lib" ! -path "$target/var/lib/dpkg" \
         ! -path "$target/var/lib/dpkg/*")
[ -z "$left" ] || fail "left behind after removal: $left"
"${dpkg_as_root[@]}" dpkg --root="$target" --status morvane-corlinde 2> /dev/null | grep -q "^Status: install ok" \
  && fail "dpkg still lists the package as installed"

[ $failed -eq 0 ] && echo "PASS: $(basename "$deb") installs, is found where hosts look, runs and removes cleanly"
exit $failed
