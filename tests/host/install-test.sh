#!/usr/bin/env bash
# `cmake --install` puts each plug-in format where hosts look for it: with the default
# prefix /usr/local into the user's ~/.vst3, ~/.lv2 and ~/.clap, with any other prefix
# into PREFIX/lib/vst3, lib/lv2 and lib/clap; morvane-render into PREFIX/bin.
# Usage: install-test.sh CMAKE BUILD-DIR WORKDIR
set -uo pipefail
cmake=$1
build=$2
work=$3
failed=0

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The three formats under `dir`/vst3, lv2 and clap (`dot` "." for the hidden folders).
expect_plugins() { # root, dot
  local root=$1 dot=$2
  [ -x "$root/${dot}vst3/MorvaneCorlinde.vst3/Contents/x86_64-linux/MorvaneCorlinde.so" ] \
    || fail "no VST3 bundle in $root/${dot}vst3"
  for file in MorvaneCorlinde.so manifest.ttl MorvaneCorlinde.ttl presets.ttl; do
    [ -f "$root/${dot}lv2/MorvaneCorlinde.lv2/$file" ] || fail "no $file in $root/${dot}lv2/MorvaneCorlinde.lv2"
  done
  [ -x "$root/${dot}clap/MorvaneCorlinde.clap" ] || fail "no CLAP module in $root/${dot}clap"
}

rm -rf "$work"
mkdir -p "$work"

# The default prefix, staged under DESTDIR so that nothing lands in the real system;
# the home folder is a made-up one inside the stage.
DESTDIR="$work/stage" HOME=/morvane-home "$cmake" --install "$build" --prefix /usr/local > "$work/default.log" 2>&1 \
  || { cat "$work/default.log"; fail "cmake --install with the default prefix failed"; }
expect_plugins "$work/stage/morvane-home" "."
[ -x "$work/stage/usr/local/bin/morvane-render" ] || fail "no morvane-render in /usr/local/bin"
[ ! -e "$work/stage/usr/local/lib" ] || fail "the default prefix put plug-ins under /usr/local/lib"

# Any other prefix.
"$cmake" --install "$build" --prefix "$work/prefix" > "$work/prefix.log" 2>&1 \
  || { cat "$work/prefix.log"; fail "cmake --install with a prefix failed"; }
expect_plugins "$work/prefix/lib" ""
[ -x "$work/prefix/bin/morvane-render" ] || fail "no morvane-render in PREFIX/bin"

find "$work/stage" "$work/prefix" -type f | sort
[ $failed -eq 0 ] && echo "PASS: installed where hosts look"
exit $failed
