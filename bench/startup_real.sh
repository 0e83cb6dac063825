#!/usr/bin/env bash
# Times the real workstation's start-up on bench_startup's network, beside bench_startup itself.
#
#   bench/startup_real.sh [rounds] [stations]        default: 3 rounds, 500 stations
#
# Needs a build with the benchmarks (build/duve, build/duve-sim, build/bench/bench_startup; the
# folder is DUVE_BENCH_BUILD, default build), Xvfb, xdotool, xev, a C compiler and the Xlib headers. Each round writes the project with
# `bench_startup --write-project`, starts duve-sim on it, starts build/duve on its own X display with
# fresh private settings and data folders, types the bench operator's password into the login
# window and presses Enter, and waits for the main window to be mapped: the workstation shows it
# once the start-up's final phase has closed the progress window. The map event is read from xev
# rather than polled: a poller started every few milliseconds slows the measured program by a
# third on a loaded machine. Then it runs bench_startup for the same size. Printed per round and as medians: wall from Enter to the main window; CPU of the
# duve process (utime + stime) over the same span and in all since its start; the longest GUI span
# over the same span (bench/gui_ping.c pings the process's windows from before Enter on, each ping
# 2 ms after the last was answered: the longest time between two answers, Enter and the main
# window's map event counting as answers), and on from the main window to the rights applied (the
# span measured up to 1 s after duve-sim took the rights request: a 500-station answer is applied in
# a share or two); bench_startup's wall and CPU (the window's construction to the end of the
# start-up, rights for every station), its longest GUI spans to the main window and on to the rights
# applied (its own clock), each with the turns of 5 ms or more it held, and every turn over 50 ms.
# DUVE_BENCH_DISPLAY (default :86) and DUVE_BENCH_PORT (default 3186) keep it off other displays.
# Warm-up rounds come first, printed but left out of the medians, until one finds the X server
# warm (at most 3): a fresh Xvfb pays once, for its first client's main window, ~4,500 page faults
# and ~100 ms more of its own CPU (sometimes ~3,200 more faults in the second client's round; later
# rounds ~100 faults), and the workstation's GUI thread waits on its replies meanwhile. An
# operator's display has paid that long before. Every counted round still starts a fresh duve and
# duve-sim and pays all of their own costs; each round prints Xvfb's page faults and CPU beside
# its figures. DUVE_BENCH_WARMUP=0 counts the first round too.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
cd "$DUVE_ROOT"

rounds=${1:-3}
stations=${2:-500}
build=$(cd "${DUVE_BENCH_BUILD:-build}" && pwd)
display=${DUVE_BENCH_DISPLAY:-:86}
port=${DUVE_BENCH_PORT:-3186}
for f in duve duve-sim bench/bench_startup; do
  [ -x "$build/$f" ] || { echo "missing $build/$f (configure with -DDUVE_BENCH=ON and build it)" >&2; exit 1; }
done

warmup=${DUVE_BENCH_WARMUP:-1}
echo "startup_real: the real duve from Return in its login window to its main window, beside bench_startup on the same network ($stations stations) in the same run: wall, CPU, longest GUI span, peak memory$([ "$warmup" = 1 ] && echo "; warm-up rounds first warm the fresh X server (its first clients' one-time cost) and are not counted")"
work=$(mktemp -d /tmp/duve-startup-real.XXXXXX)
xvfb_pid="" sim_pid="" duve_pid="" ping_pid=""
stop() {
  local p
  for p in "$ping_pid" "$duve_pid" "$sim_pid"; do
    [ -n "$p" ] && { kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; }
  done
  duve_pid="" sim_pid="" ping_pid=""
}
cleanup() {
  stop
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/gui_ping" bench/gui_ping.c -lX11

# -noreset: a round starting while the server resets after the last client left cannot connect.
Xvfb "$display" -noreset -screen 0 1600x1000x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 1 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
"$build/bench/bench_startup" --write-project "$work/project" "$stations"

# Clock ticks of utime + stime of a process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Its minor page faults (fresh memory touched).
faults() { awk '{print $10}' "/proc/$1/stat"; }
# Its peak resident memory so far, in MiB.
peak_mib() { awk '/^VmHWM:/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)
now() { date +%s.%N; }
# Waits up to $2 seconds for a mapped window whose name matches $1; prints its id.
wait_window() {
  local end
  end=$(echo "$(now) + $2" | bc)
  while [ "$(echo "$(now) < $end" | bc)" = 1 ]; do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 && return 0
    sleep 0.1
  done
  return 1
}

results=()
# Warm-up rounds go on (at most 3) until one leaves the X server's memory as later rounds find it.
warmups=0
round=$((1 - warmup))
while [ "$round" -le "$rounds" ]; do
  r=$work/round$round
  mkdir -p "$r/home"
  "$build/duve-sim" --port "$port" --project "$work/project" >"$r/sim.log" 2>&1 &
  sim_pid=$!
  (
    export HOME=$r/home XDG_CONFIG_HOME=$r/cfg XDG_DATA_HOME=$r/data XDG_CACHE_HOME=$r/cache ODBCINI=$r/odbc.ini
    duve_set_profile_port "$port"
    duve_set_profile_value ServerIP 127.0.0.1
    duve_set_profile_value User bench
  )
  # The workstation copies its start files from the folder it starts in, as bench_startup's does.
  (cd "$build" && HOME=$r/home XDG_CONFIG_HOME=$r/cfg XDG_DATA_HOME=$r/data XDG_CACHE_HOME=$r/cache \
    ODBCINI=$r/odbc.ini exec ./duve) >"$r/duve.log" 2>&1 &
  duve_pid=$!
  login=$(wait_window "^Регистрация пользователя" 30) || { echo "no login window" >&2; tail -n 20 "$r/duve.log" >&2; exit 1; }
  sleep 0.5
  # The user name is filled from the profile and has the focus: the password is the next field.
  xdotool windowfocus --sync "$login" key Tab
  xdotool type --delay 5 bench-pass
  # The root window's map events tell when the main window appears, with nothing polling meanwhile.
  coproc XEV { exec stdbuf -oL xev -root -event substructure; }
  sleep 0.3
  "$work/gui_ping" "$duve_pid" >"$r/ping.txt" &
  ping_pid=$!
  sleep 0.2
  c0=$(ticks "$duve_pid")
  f0=$(faults "$duve_pid")
  xf0=$(faults "$xvfb_pid")
  xc0=$(ticks "$xvfb_pid")
  t0=$(now)
  xdotool key Return
  t1=""
  while IFS= read -r -t 120 line <&"${XEV[0]}"; do
    [[ $line =~ ^\ +event\ 0x[0-9a-f]+,\ window\ (0x[0-9a-f]+),\ override ]] || continue
    t=$(now)
    if [[ $(xdotool getwindowname "${BASH_REMATCH[1]}" 2>/dev/null) == "АРМ оператора"* ]]; then
      t1=$t
      break
    fi
  done
  kill "$XEV_PID" 2>/dev/null || true
  wait "$XEV_PID" 2>/dev/null || true
  [ -n "$t1" ] || { echo "no main window" >&2; exit 1; }
  c1=$(ticks "$duve_pid")
  f1=$(faults "$duve_pid")
  real_peak=$(peak_mib "$duve_pid")
  # The rights: duve-sim's trace shows the request (code 13); the pings go on 1 s past it. Reading
  # the simulator's file costs the measured program nothing.
  t2=""
  for _ in $(seq 1 600); do
    if grep -q "request code=13 " "$r/sim.log"; then
      t2=$(echo "$(now) + 1" | bc)
      break
    fi
    sleep 0.05
  done
  [ -n "$t2" ] || { echo "no rights request" >&2; exit 1; }
  while [ "$(echo "$(now) < $t2" | bc)" = 1 ]; do sleep 0.1; done
  xvfb_faults=$(($(faults "$xvfb_pid") - xf0))
  xvfb_cpu=$(echo "scale=2; ($(ticks "$xvfb_pid") - $xc0) / $hz" | bc)
  stop
  # The longest time between two answers within Enter .. the main window.
  real_span=$(awk -v t0="$t0" -v t1="$t1" '
    BEGIN { last = t0 }
    $2 > t0 && $2 < t1 { if ($2 - last > m) m = $2 - last; last = $2 }
    END { if (t1 - last > m) m = t1 - last; printf "%.0f", m * 1000 }' "$r/ping.txt")
  # The longest time between two answers within the main window .. 1 s after the rights request.
  rights_span=$(awk -v t1="$t1" -v t2="$t2" '
    BEGIN { last = t1 }
    $2 > t1 && $2 < t2 { if ($2 - last > m) m = $2 - last; last = $2 }
    END { if (t2 - last > m) m = t2 - last; printf "%.0f", m * 1000 }' "$r/ping.txt")
  real_wall=$(echo "$t1 - $t0" | bc)
  real_cpu=$(echo "scale=2; ($c1 - $c0) / $hz" | bc)
  real_all=$(echo "scale=2; $c1 / $hz" | bc)
  (cd "$build" && "$build/bench/bench_startup" "$stations" >"$r/bench.txt" 2>"$r/bench.err") ||
    { echo "bench_startup failed" >&2; cat "$r/bench.err" >&2; exit 1; }
  line=$(grep "rights for every station" "$r/bench.txt")
  bench_rights_span=$(sed -E 's/.*rights applied at wall [0-9.]+ s, CPU [0-9.]+ s, longest GUI span ([0-9]+) ms.*/\1/' <<<"$line")
  bench_wall=$(sed -E 's/.*start-up wall ([0-9.]+) s.*/\1/' <<<"$line")
  bench_cpu=$(sed -E 's/.*start-up wall [0-9.]+ s, CPU ([0-9.]+) s.*/\1/' <<<"$line")
  bench_span=$(sed -E 's/.*, longest GUI span ([0-9]+) ms \(goal.*/\1/' <<<"$line")
  bench_peak=$(sed -E 's/.*peak memory so far ([0-9.]+) MiB.*/\1/' <<<"$line")
  label="round $round"
  [ "$round" = 0 ] && label="warm-up round $((warmups + 1)) (not counted)"
  printf '%s: duve wall %.2f s, CPU %.2f s (%.2f s since its start), %d page faults, longest GUI span %d ms, on to the rights applied %d ms, peak memory %d MiB; bench_startup wall %.2f s, CPU %.2f s, longest GUI span %d ms, on to the rights applied %d ms, peak memory %d MiB; Xvfb %d page faults, CPU %.2f s from Enter to the rights applied\n' \
    "$label" "$real_wall" "$real_cpu" "$real_all" "$((f1 - f0))" "$real_span" "$rights_span" "$real_peak" "$bench_wall" "$bench_cpu" "$bench_span" "$bench_rights_span" "$bench_peak" "$xvfb_faults" "$xvfb_cpu"
  # What bench_startup's longest spans held (rights for every station), and its turns over 50 ms.
  awk '/rights for every station/ { on = 1; next } /^bench_startup: [0-9]+ stations/ { on = 0 } on && /^bench_startup:   / { sub(/^bench_startup: /, "  bench_startup: "); print }' "$r/bench.txt"
  grep "^bench_startup: turn of" "$r/bench.err" | sed 's/^/  /' || true
  if [ "$round" = 0 ]; then
    warmups=$((warmups + 1))
    # A warmed server takes ~100 new pages in a round; a fresh one ~4,500, sometimes ~3,200 more in
    # the second client's round.
    [ "$xvfb_faults" -lt 1000 ] || [ "$warmups" -ge 3 ] && round=1
    continue
  fi
  results+=("$real_wall $real_cpu $real_all $bench_wall $bench_cpu $real_span $bench_span $real_peak $bench_peak $rights_span $bench_rights_span")
  round=$((round + 1))
done

printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
m = [statistics.median(c) for c in zip(*rows)]
print("median of %d rounds: duve wall %.2f s, CPU %.2f s (%.2f s since its start); bench_startup wall %.2f s, CPU %.2f s"
      % (len(rows), *m[:5]))
print("longest GUI span from Enter to the main window (goal 50 ms): duve %.0f ms (worst round %.0f ms); bench_startup %.0f ms (worst round %.0f ms)"
      % (m[5], max(r[5] for r in rows), m[6], max(r[6] for r in rows)))
print("longest GUI span from the main window to the rights applied (goal 50 ms): duve %.0f ms (worst round %.0f ms); bench_startup %.0f ms (worst round %.0f ms)"
      % (m[9], max(r[9] for r in rows), m[10], max(r[10] for r in rows)))
print("peak memory at the main window (goal 140 MiB): duve %.0f MiB (worst round %.0f MiB); bench_startup %.0f MiB"
      % (m[7], max(r[7] for r in rows), m[8]))
print("duve against bench_startup: wall x%.2f, CPU x%.2f (since its start x%.2f)" % (m[0] / m[3], m[1] / m[4], m[2] / m[4]))
'
