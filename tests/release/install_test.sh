#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and moves it, then runs the installed panelhost from
# an unrelated folder (install), or makes the packages and looks inside them (packages).
#   install_test.sh install|packages BUILD_DIR SOURCE_DIR
set -euo pipefail
mode=$1
build=$(realpath "$2")
source=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/panelhost-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The installed program finds everything itself: nothing of the build tree's environment helps it.
unset PANEL_GAUGE_PATH PANEL_FEED_PROTOCOL
export PANEL_SHARED_MEMORY_SCOPE="test-release-$$"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs a command in folder $1, its output in $work/out.txt; says what failed.
run_in() {
  local folder=$1
  shift
  local status=0
  (cd "$folder" && "$@") >"$work/out.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    fail "'$*' in $folder exited $status:"
    cat "$work/out.txt" >&2
    return 1
  fi
}

runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p'; }

# The layout of an installed tree under prefix $1; $2 names it in messages.
check_tree() {
  local prefix=$1 what=$2 file
  for file in bin/panelhost \
    lib/panelhost/libpanel_platform.so lib/panelhost/Vexo_EADI.gau \
    lib/panelhost/QM_tharsis.throttles.gau lib/panelhost/libpanelhost_view.so \
    share/panelhost/README.md share/panelhost/demo/approach.panel \
    share/panelhost/flightgear/panelhost.xml share/panelhost/flightgear/panelhost-c172p.xml \
    share/panelhost/throttles/levers.panel share/panelhost/examples/eadi-banked.panel \
    share/panelhost/examples/panel-jet.panel \
    share/panelhost/panels/jet/panel.cfg share/panelhost/panels/jet/panel.bmp \
    share/panelhost/sim/Sound/Vexo_Click1.wav \
    share/doc/panelhost/README.md share/doc/panelhost/LICENSE \
    share/doc/panelhost/THIRD-PARTY.md share/doc/panelhost/CHANGELOG.md \
    share/doc/panelhost/copyright share/doc/panelhost/changelog.gz \
    share/doc/panelhost/docs/architecture.md share/man/man1/panelhost.1.gz \
    share/bash-completion/completions/panelhost; do
    [ -f "$prefix/$file" ] || fail "$what has no $file"
  done

  local libraries
  libraries=$(cd "$prefix/lib/panelhost" 2>/dev/null && ls | tr '\n' ' ')
  [ "$libraries" = "QM_tharsis.throttles.gau Vexo_EADI.gau libpanel_platform.so libpanelhost_view.so " ] ||
    fail "$what: lib/panelhost holds '$libraries', not just our libraries and the two gauges"

  # Each binary finds the next relative to itself and names no folder of this machine.
  local expected
  while read -r file expected; do
    [ -f "$prefix/$file" ] || continue
    [ "$(runpath "$prefix/$file")" = "$expected" ] ||
      fail "$what: RUNPATH of $file is '$(runpath "$prefix/$file")', not '$expected'"
    readelf -d "$prefix/$file" | grep -q '(RPATH)' && fail "$what: $file has an RPATH"
    grep -qaF "$source" "$prefix/$file" && fail "$what: $file holds the path $source"
    grep -qaF "$build" "$prefix/$file" && fail "$what: $file holds the path $build"
  done <<'TABLE'
bin/panelhost $ORIGIN/../lib/panelhost
lib/panelhost/libpanel_platform.so $ORIGIN
lib/panelhost/Vexo_EADI.gau $ORIGIN
lib/panelhost/QM_tharsis.throttles.gau $ORIGIN
lib/panelhost/libpanelhost_view.so $ORIGIN
TABLE
  return 0
}

install_and_move() {
  if ! cmake --install "$build" --prefix "$work/first" --strip >"$work/install.txt" 2>&1; then
    cat "$work/install.txt" >&2
    fail "cmake --install failed"
    return
  fi
  mv "$work/first" "$work/moved"
  local prefix=$work/moved elsewhere=$work/elsewhere
  check_tree "$prefix" "the moved installation"
  mkdir -p "$elsewhere"

  run_in "$elsewhere" "$prefix/bin/panelhost" --help || true
  run_in "$elsewhere" "$prefix/bin/panelhost" info Vexo_EADI || true
  # The window's module, found beside our library in the moved tree.
  echo quit | run_in "$elsewhere" env SDL_VIDEODRIVER=dummy "$prefix/bin/panelhost" view --control ||
    true
  grep -q "^ready" "$work/out.txt" || fail "the moved installation's viewer did not start"

  # A script of the user's own, with its picture written where the user is.
  cat >"$elsewhere/banked.panel" <<'SCRIPT'
load Vexo_EADI
load QM_tharsis.throttles
block fdOn 1
set 80 -22
set 103 1
set 106 1
set 107 100
set 81 92
set 46 0x08
pass
expect Vexo_EADI FmaLateralActive "HDG*"
png banked.png
SCRIPT
  run_in "$elsewhere" "$prefix/bin/panelhost" run banked.panel --json || true
  [ -s "$elsewhere/banked.png" ] || fail "panelhost run wrote no banked.png in the user's folder"

  # The shipped examples write their pictures where they are run, or into --out, and say where;
  # nothing lands in the installed tree. Each draws what the picture in docs/ shows.
  local marker=$work/marker example name
  touch "$marker"
  for example in "$prefix"/share/panelhost/examples/*.panel; do
    name=$(basename "$example" .panel)
    run_in "$elsewhere" "$prefix/bin/panelhost" run "$example" || continue
    [ -s "$elsewhere/$name.png" ] || fail "$name.panel wrote no $name.png where it was run"
    grep -qF "panelhost run: wrote $elsewhere/$name.png" "$work/out.txt" ||
      fail "$name.panel did not say where its picture went: $(cat "$work/out.txt")"
    cmp -s "$elsewhere/$name.png" "$source/docs/$name.png" ||
      fail "the installed $name.panel draws other pixels than docs/$name.png"
    run_in "$elsewhere" "$prefix/bin/panelhost" run "$example" --out "$work/pictures" || continue
    [ -s "$work/pictures/$name.png" ] || fail "$name.panel --out wrote no $name.png in --out"
  done
  local left
  left=$(find "$prefix" -newer "$marker" -type f)
  [ -z "$left" ] || fail "running the examples left files in the installed tree: $left"

  # The example panel, where --help and info without a file say it is.
  run_in "$elsewhere" "$prefix/bin/panelhost" info "$prefix/share/panelhost/panels/jet/panel.cfg" &&
    { grep -q 'window 00 "Main Panel"' "$work/out.txt" || fail "info of the installed panel: $(cat "$work/out.txt")"; }
  run_in "$elsewhere" "$prefix/bin/panelhost" --help &&
    { grep -q "share/panelhost" "$work/out.txt" && grep -q "panels/jet/panel.cfg" "$work/out.txt" ||
      fail "--help does not say where the example panel is"; }
  (cd "$elsewhere" && "$prefix/bin/panelhost" info) >"$work/out.txt" 2>&1 && fail "info without a file ended well"
  grep -qF "$prefix/share/panelhost/panels/jet/panel.cfg" "$work/out.txt" ||
    fail "info without a file does not name the installed example panel: $(cat "$work/out.txt")"

  # The manual page: every subcommand's options, and no folder of this machine.
  local page
  page=$(gzip -dc "$prefix/share/man/man1/panelhost.1.gz")
  for name in "panelhost run" "panelhost view" "panelhost demo" '\-\-out' '\-\-shared\-block'; do
    grep -qF -- "$name" <<<"$page" || fail "the manual page lacks $name"
  done
  grep -qF -e "$build" -e "$source" <<<"$page" && fail "the manual page names a folder of the build"

  # The demo finds its script, the gauges and the click sound; its outputs land where asked.
  if run_in "$elsewhere" "$prefix/bin/panelhost" demo --out demo-out; then
    local output
    for output in approach.webp moments.png transcript.txt; do
      [ -s "$elsewhere/demo-out/$output" ] || fail "the demo wrote no demo-out/$output"
    done
    grep -q "Fehler" "$work/out.txt" && fail "the demo raised a sound error:" &&
      cat "$work/out.txt" >&2
    grep -Eq "clicks +[1-9][0-9]* played" "$work/out.txt" ||
      fail "the demo played no click: $(grep clicks "$work/out.txt")"
  fi
}

make_packages() {
  if ! cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.txt" 2>&1; then
    cat "$work/cpack.txt" >&2
    fail "cpack failed"
    return
  fi
  local archive deb
  archive=$(find "$work/packages" -maxdepth 1 -name 'panelhost-*-Linux-*.tar.gz' | head -n 1)
  deb=$(find "$work/packages" -maxdepth 1 -name 'panelhost_*.deb' | head -n 1)
  [ -n "$archive" ] || fail "cpack made no .tar.gz: $(ls "$work/packages")"
  [ -n "$deb" ] || fail "cpack made no .deb: $(ls "$work/packages")"

  if [ -n "$archive" ]; then
    mkdir -p "$work/tgz"
    tar -xzf "$archive" -C "$work/tgz"
    local top
    top=$(find "$work/tgz" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    check_tree "$top" "$(basename "$archive")"
    run_in "$work" "$top/bin/panelhost" info QM_tharsis.throttles || true
  fi
  if [ -n "$deb" ]; then
    dpkg-deb -x "$deb" "$work/deb"
    check_tree "$work/deb/usr" "$(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
      fail "$(basename "$deb") has version $(dpkg-deb -f "$deb" Version)"
    local depends dependency
    depends=$(dpkg-deb -f "$deb" Depends)
    for dependency in libsdl2 libfreetype libfontconfig libpng16-16 zlib1g libexpat1 libwebp7 libwebpmux3 \
      libmosquitto1 libcivetweb1 libstdc++6 fonts-liberation2; do
      grep -q "$dependency" <<<"$depends" || fail "$(basename "$deb") does not depend on $dependency: $depends"
    done
    run_in "$work" "$work/deb/usr/bin/panelhost" info Vexo_EADI || true
    local address='^[^<>]+ <[^<>@]+@[^<>@]+>$'
    [[ $(dpkg-deb -f "$deb" Maintainer) =~ $address ]] ||
      fail "$(basename "$deb") has the Maintainer '$(dpkg-deb -f "$deb" Maintainer)'"
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] ||
      fail "$(basename "$deb") has no extended description"
    # Debian's own checks of a package: no error and no warning.
    if ! command -v lintian >/dev/null; then
      fail "lintian is missing (scripts/packages.sh installs it)"
    elif ! lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
      fail "lintian finds fault with $(basename "$deb"):"
      cat "$work/lintian.txt" >&2
    fi
  fi
}

case $mode in
  install) install_and_move ;;
  packages) make_packages ;;
  *) echo "usage: $0 install|packages BUILD_DIR SOURCE_DIR" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
echo "all checks held"
