#!/usr/bin/env bash
# `cmake --install` puts the plug-ins where hosts look for them and the programs
# where shells find them, in each layout a user meets:
#   user     no prefix, not root   ~/.vst3 ~/.lv2 ~/.clap, ~/.local/bin, ~/.local/share/man
#   prefix   --prefix DIR          DIR/lib/vst3 lib/lv2 lib/clap, DIR/bin, DIR/share/man
#   root     no prefix, as root    /usr/local/lib/..., /usr/local/bin; never root's home
#   destdir  DESTDIR, no prefix    DESTDIR/usr/local/lib/..., as a package stages it
# Nothing lands in the real system: the home folders are made up, and the test
# runs in a mount namespace of its own whose /usr/local is a scratch one (as a
# user, in a user namespace where the user is root). Where no namespace can be
# made, the cases that could reach the system are skipped, loudly.
# Usage: install-test.sh CMAKE BUILD-DIR WORKDIR
set -uo pipefail
cmake=$1
build=$2
work=$3

if [ -z "${MORVANE_INSTALL_TEST_INSIDE:-}" ]; then
  if [ "$(id -u)" -eq 0 ]; then namespace=(unshare --mount --propagation private); else namespace=(unshare --user --map-root-user --mount); fi
  case $cmake in
    /usr/local/*) ;; # the scratch /usr/local would hide cmake itself
    *)
      if "${namespace[@]}" true 2> /dev/null; then
        exec "${namespace[@]}" env MORVANE_INSTALL_TEST_INSIDE=1 bash "$0" "$@"
      fi ;;
  esac
  MORVANE_INSTALL_TEST_INSIDE=none
fi
if [ "$MORVANE_INSTALL_TEST_INSIDE" = 1 ]; then
  mount -t tmpfs morvane-install-test /usr/local || { echo "FAIL: no scratch /usr/local" >&2; exit 1; }
fi

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Everything installed under ROOT, with the plug-ins under ROOT/PLUGINS{vst3,lv2,clap}
# and the programs and manuals in ROOT/BIN and ROOT/MAN. expect_layout CASE ROOT PLUGINS BIN MAN
expect_layout() {
  local name=$1 root=$2 plugins=$3 bin=$4 man=$5 file stray
  [ -f "$root/${plugins}vst3/MorvaneCorlinde.vst3/Contents/$(uname -m)-linux/MorvaneCorlinde.so" ] \
    || fail "$name: no VST3 bundle in ${plugins}vst3"
  for file in MorvaneCorlinde.so manifest.ttl MorvaneCorlinde.ttl presets.ttl; do
    [ -f "$root/${plugins}lv2/MorvaneCorlinde.lv2/$file" ] || fail "$name: no $file in ${plugins}lv2/MorvaneCorlinde.lv2"
  done
  [ -f "$root/${plugins}clap/MorvaneCorlinde.clap" ] || fail "$name: no CLAP module in ${plugins}clap"
  for file in morvane-render morvane-corlinde; do
    [ -x "$root/$bin/$file" ] || fail "$name: no $file in $bin"
  done
  for file in morvane-render.1 morvane-corlinde.1; do
    [ -f "$root/$man/$file" ] || fail "$name: no $file in $man"
  done
  # Nothing beside them.
  stray=$(find "$root" -type f | sed "s|^$root/||" \
    | grep -v -e "^${plugins}vst3/" -e "^${plugins}lv2/" -e "^${plugins}clap/" -e "^$bin/" -e "^$man/")
  [ -z "$stray" ] || fail "$name: stray files: $stray"
}

expect_empty() { # case, folder
  [ -z "$(ls -A "$2")" ] || fail "$1: wrote into $2: $(ls -A "$2" | tr '\n' ' ')"
}

# cmake --install as user UID (as the install rules see it through `id`, so
# that the user's layout is tried when the test runs as root too), with HOME
# and the other NAME=VALUE given. install_as CASE UID HOME [NAME=VALUE...] -- [ARGUMENT...]
install_as() {
  local name=$1 uid=$2 home=$3 settings=()
  shift 3
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  mkdir -p "$work/uid-$uid"
  printf '#!/bin/sh\necho %s\n' "$uid" > "$work/uid-$uid/id"
  chmod +x "$work/uid-$uid/id"
  env HOME="$home" "${settings[@]}" PATH="$work/uid-$uid:$PATH" "$cmake" --install "$build" "$@" \
    > "$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "$name: cmake --install failed"; }
}

rm -rf "$work"
mkdir -p "$work"/{user-home,prefix-home,prefix,destdir-home,stage,root-home}

if [ "$MORVANE_INSTALL_TEST_INSIDE" = 1 ] || [ "$(id -u)" -ne 0 ]; then
  # The shell's PATH lacks ~/.local/bin: the install says so.
  install_as user 1000 "$work/user-home" --
  expect_layout user "$work/user-home" . .local/bin .local/share/man/man1
  grep -q "$work/user-home/.local/bin is not on your PATH" "$work/user.log" || fail "user: no word about PATH"
  [ -z "$(ls -A /usr/local)" ] || [ "$MORVANE_INSTALL_TEST_INSIDE" != 1 ] || fail "user: wrote into /usr/local"
else
  echo "SKIP: user: no mount namespace here to keep a root's mistake out of /usr/local"
fi

install_as prefix 1000 "$work/prefix-home" -- --prefix "$work/prefix"
expect_layout prefix "$work/prefix" lib/ bin share/man/man1
expect_empty prefix "$work/prefix-home"

install_as destdir 1000 "$work/destdir-home" DESTDIR="$work/stage" --
expect_layout destdir "$work/stage" usr/local/lib/ usr/local/bin usr/local/share/man/man1
expect_empty destdir "$work/destdir-home"

if [ "$MORVANE_INSTALL_TEST_INSIDE" = 1 ]; then
  install_as root 0 "$work/root-home" --
  expect_layout root /usr/local lib/ bin share/man/man1
  expect_empty root "$work/root-home"
  grep -q "add that folder to CLAP_PATH" "$work/root.log" || fail "root: no word about CLAP_PATH"
else
  echo "SKIP: root: no mount namespace here for a scratch /usr/local"
fi

[ $failed -eq 0 ] && echo "PASS: installed where hosts and shells look, for the user and for the system"
exit $failed
