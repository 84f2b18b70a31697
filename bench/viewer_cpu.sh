#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the panel viewer costs while it flies the approach: the example panel at 18 passes a
# second under a private Xvfb, the viewer pinned to one core, its CPU time (utime + stime from
# /proc/PID/stat) over the wall time of a fixed stretch of the flight. Each variant is run RUNS
# times at each scale, the runs of all variants interleaved, so that they share the machine's
# noise; the table gives the minimum and the median, in per cent of one core.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bench/viewer_cpu.sh [OPTIONS] [VARIANT...]

VARIANT is LABEL=PANELHOST[,NAME=VALUE...]: a panelhost binary and the environment it runs with
(for example SDL_RENDER_DRIVER=opengl). Default: now=build/native/host/cli/panelhost.

Options:
  --runs N        runs of each variant at each scale (default 5)
  --warmup S      seconds flown before the measured stretch starts (default 4)
  --seconds S     seconds measured (default 20)
  --scales LIST   window scales, as view --scale takes them (default "1 2": 100 % and 200 %)
  --core C        the core the viewer is pinned to (default: the last one)
  --panel FILE    the panel file (default share/panels/jet/panel.cfg)
  --script FILE   the script it plays (default share/demo/approach.panel)
  --gauges        the gauge viewer instead (view with no panel file, the inspector beside the
                  gauges), flying the demo's approach
  -h, --help      this help

Example, before and after a change, in one run:
  bench/viewer_cpu.sh before=/tmp/old/build/native/host/cli/panelhost \
    now=build/native/host/cli/panelhost
EOF
}

root=$(cd "$(dirname "$0")/.." && pwd)
runs=5 warmup=4 seconds=20 scales="1 2" core=$(($(nproc) - 1))
panel="$root/share/panels/jet/panel.cfg" script="$root/share/demo/approach.panel"
variants=()
gauges=
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --scales) scales=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --panel) panel=$2; shift 2 ;;
    --script) script=$2; shift 2 ;;
    --gauges) gauges=1; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "viewer_cpu.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) variants+=("$1"); shift ;;
  esac
done
[ ${#variants[@]} -gt 0 ] || variants=("now=$root/build/native/host/cli/panelhost")
for variant in "${variants[@]}"; do
  binary=${variant#*=}
  binary=${binary%%,*}
  if [[ $variant != *=* ]] || [ ! -x "$binary" ]; then
    echo "viewer_cpu.sh: $variant: not LABEL=PANELHOST with an executable panelhost" >&2
    exit 2
  fi
done
for tool in Xvfb taskset; do
  command -v "$tool" >/dev/null || { echo "viewer_cpu.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb=
viewer=
cleanup() {
  if [ -n "$viewer" ]; then kill "$viewer" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, large enough for the panel at twice its size (1800 x 1080), on a free
# number that Xvfb picks and tells.
mkfifo "$work/display"
Xvfb -screen 0 2400x1600x24 -nolisten tcp -displayfd 3 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 30 number <"$work/display" || { echo "viewer_cpu.sh: Xvfb did not start" >&2; exit 1; }
display=":$number"
ticks=$(getconf CLK_TCK)

cpu_ticks() { # utime + stime of a process; its name may hold spaces, so count after the ')'
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}

# The pass the viewer has drawn, from its answer to sync.
drawn_pass() {
  local line
  echo sync >&4
  read -r -t 60 -u 5 line || return 1
  echo "${line#ok pass }"
}

# One run: sets percent (of one core the viewer used over the measured stretch) and rate (its
# passes per second then).
measure() {
  local variant=$1 scale=$2 label binary settings
  label=${variant%%=*}
  binary=${variant#*=}
  settings=
  if [[ $binary == *,* ]]; then
    settings=${binary#*,}
    binary=${binary%%,*}
  fi
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in" "$work/out"
  local environment=(DISPLAY="$display" PANEL_SHARED_MEMORY_SCOPE="viewer-cpu-$$")
  if [ -n "$settings" ]; then
    IFS=, read -r -a extra <<<"$settings"
    environment+=("${extra[@]}")
  fi
  local what=("$panel" --script "$script")
  [ -n "$gauges" ] && what=()
  env "${environment[@]}" taskset -c "$core" "$binary" view "${what[@]}" --scale "$scale" \
    --control <"$work/in" >"$work/out" 2>"$work/viewer.log" &
  viewer=$!
  exec 4>"$work/in" 5<"$work/out"
  local line ready=
  while read -r -t 60 -u 5 line; do
    if [[ $line == ready* ]]; then ready=1; break; fi
  done
  if [ -z "$ready" ]; then
    echo "viewer_cpu.sh: $label did not open its window:" >&2
    cat "$work/viewer.log" >&2
    exit 1
  fi
  if [ -n "$gauges" ]; then
    echo demo >&4
    read -r -t 60 -u 5 line
  fi
  sleep "$warmup"
  local t0 c0 t1 c1 passes0 passes1
  passes0=$(drawn_pass)
  t0=$(date +%s.%N)
  c0=$(cpu_ticks "$viewer")
  sleep "$seconds"
  c1=$(cpu_ticks "$viewer")
  t1=$(date +%s.%N)
  passes1=$(drawn_pass)
  echo quit >&4
  exec 4>&- 5<&-
  wait "$viewer" || true
  viewer=
  read -r percent rate < <(awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    -v p0="$passes0" -v p1="$passes1" \
    'BEGIN { printf "%.2f %.1f\n", 100 * c / hz / (t1 - t0), (p1 - p0) / (t1 - t0) }')
}

flown="$(basename "$script") on $(basename "$panel")"
[ -n "$gauges" ] && flown="the demo on the gauge viewer"
echo "viewer CPU flying $flown: display $display, core $core," \
  "$runs runs of ${seconds} s after ${warmup} s"
declare -A results
for ((run = 1; run <= runs; ++run)); do
  for scale in $scales; do
    for variant in "${variants[@]}"; do
      measure "$variant" "$scale"
      label=${variant%%=*}
      results["$label $scale"]+="$percent "
      echo "  run $run: $label at ${scale}00 %: $percent % of a core, $rate passes/s" >&2
    done
  done
done

printf '%-12s %6s %8s %8s   %s\n' variant scale min median "all runs (% of one core)"
for scale in $scales; do
  for variant in "${variants[@]}"; do
    label=${variant%%=*}
    # shellcheck disable=SC2086
    sorted=$(printf '%s\n' ${results["$label $scale"]} | sort -g)
    min=$(head -n 1 <<<"$sorted")
    median=$(awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' <<<"$sorted")
    printf '%-12s %5s%% %7s%% %7s%%   %s\n' "$label" "${scale}00" "$min" "$median" \
      "$(tr '\n' ' ' <<<"$sorted")"
  done
done
