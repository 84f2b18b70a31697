#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts or stops the Wine server the Windows tests share: wine_server.sh start|stop PREFIX HOME
# A prefix of the build's own is made on first use; the server stays up between test programs so
# that each Wine run starts in a few hundredths of a second. All output goes to a log: CTest waits
# for every process that holds a test's output open.
set -u
action=$1
export WINEPREFIX=$2
export HOME=$3
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
log=$HOME/wine_server.log
mkdir -p "$HOME"

case $action in
  start)
    # The ALSA null device gives DirectSound a real output to play into.
    printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"
    : > "$log"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >>"$log" 2>&1 </dev/null || { cat "$log"; exit 1; }
    fi
    wineserver -p >>"$log" 2>&1 </dev/null &
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >>"$log" 2>&1 </dev/null || { cat "$log"; exit 1; }
    ;;
  stop)
    # A bare -k fails when no server runs.
    sh -c "wineserver -k; wineserver -w" >>"$log" 2>&1 </dev/null
    exit 0
    ;;
  *)
    echo "usage: wine_server.sh start|stop PREFIX HOME" >&2
    exit 2
    ;;
esac
