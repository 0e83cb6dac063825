#!/usr/bin/env bash
# Compares the idle workstation on the demo network, 2 min after login, with the login window alone in the same process: CPU (% of a core) and context switches a second, all threads (goal < 1 %, <= 80 a second).
#
#   bench/idle_real.sh [windows] [seconds] [settle]        default: 3 windows of 20 s, 120 s after login
#
# Needs a build of duve and duve-sim (the folder is DUVE_BENCH_BUILD, default build), Xvfb, xdotool
# and the demo database's packages (MariaDB, the ODBC driver, python3), as scripts/run uses them.
# It sets up what scripts/run does in a temporary folder: a private MariaDB with the demo archive,
# tickets' alarm days, commands and rights, then duve-sim with the demo network (alarm changes every
# 30 s, unrequested telemetry every 20 s, critical and major alarms as trouble tickets) and duve
# on its own X display with fresh private settings and data folders. duve runs pinned to the cores
# in DUVE_BENCH_CPUS (default the last two). The anchor is measured first: the login window alone,
# after it has been shown for 10 s. Then the operator logs in; once the main window is mapped it
# is given the keyboard focus (as a window manager would: Xvfb has none) and the script waits
# [settle] seconds and measures again. Each window of [seconds] reads, at its start
# and end, the process's utime + stime (/proc/<pid>/stat, dead threads included) and the sum of
# voluntary and nonvoluntary context switches of every thread (/proc/<pid>/task/*/status).
# Printed: every window, then min / median / max of both phases side by side.
# DUVE_BENCH_DISPLAY (default :88) and DUVE_BENCH_PORT (default 3188) keep it off other displays.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
cd "$DUVE_ROOT"

windows=${1:-3}
seconds=${2:-20}
settle=${3:-120}
build=$(cd "${DUVE_BENCH_BUILD:-build}" && pwd)
display=${DUVE_BENCH_DISPLAY:-:88}
port=${DUVE_BENCH_PORT:-3188}
ncpu=$(nproc)
cpus=${DUVE_BENCH_CPUS:-$((ncpu > 1 ? ncpu - 2 : 0)),$((ncpu - 1))}
for f in duve duve-sim; do
  [ -x "$build/$f" ] || { echo "missing $build/$f (build it first)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/duve-idle-real.XXXXXX)
xvfb_pid="" sim_pid="" duve_pid=""
cleanup() {
  local p
  for p in "$duve_pid" "$sim_pid" "$xvfb_pid"; do
    [ -n "$p" ] && { kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; }
  done
  duve_stop_mariadb
  rm -rf "$work"
}
trap cleanup EXIT

echo "load before: $(uptime)"
# The demo database, as scripts/run fills it.
duve_start_mariadb "$work/db" >/dev/null
duve_add_db_operators "$DUVE_ROOT/demo/users.txt"
python3 "$DUVE_ROOT/scripts/demo_tmi.py" "$DUVE_ROOT/demo" | mariadb --no-defaults --socket="$DUVE_DB_SOCKET" -uroot
duve_write_test_odbc_ini "$work/odbc.ini"
duve_load_demo_alarm_days
python3 "$DUVE_ROOT/scripts/demo_commands.py" "$DUVE_ROOT/demo" |
  mariadb --no-defaults --socket="$DUVE_DB_SOCKET" -uroot --default-character-set=utf8mb4 tmi
duve_load_demo_rights "$DUVE_ROOT/demo"
export -n DUVE_DB_USER DUVE_DB_PASSWORD

Xvfb "$display" -noreset -screen 0 1600x1000x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 1 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done

"$build/duve-sim" --port "$port" --project "$DUVE_ROOT/demo" --tmi-push 20 >"$work/sim.log" 2>&1 &
sim_pid=$!
export HOME=$work/home XDG_CONFIG_HOME=$work/cfg XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
  XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
duve_set_profile_port "$port"
duve_set_profile_value ServerIP 127.0.0.1
duve_set_profile_value User operator
duve_set_profile_value TTicketLevel 3
# The workstation copies its start files from the folder it starts in.
(cd "$build" && exec taskset -c "$cpus" ./duve) >"$work/duve.log" 2>&1 &
duve_pid=$!

now() { date +%s.%N; }
wait_window() {
  local end
  end=$(echo "$(now) + $2" | bc)
  while [ "$(echo "$(now) < $end" | bc)" = 1 ]; do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 && return 0
    sleep 0.2
  done
  return 1
}
hz=$(getconf CLK_TCK)
# utime + stime (clock ticks) and the context switches of every thread, in one line.
sample() {
  local cpu switches
  cpu=$(awk '{print $14 + $15}' "/proc/$duve_pid/stat")
  switches=$(cat /proc/"$duve_pid"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {s += $2} END {print s}')
  echo "$(now) $cpu $switches"
}
# Every thread: "tid name switches ticks" a line, the name without blanks.
threads_sample() {
  local t
  for t in /proc/"$duve_pid"/task/*; do
    awk -v tid="${t##*/}" -v name="$(tr ' ' '_' <"$t/comm" 2>/dev/null)" \
      '/^(voluntary|nonvoluntary)_ctxt_switches:/ {s += $2} END {print tid, name, s}' "$t/status" 2>/dev/null |
      tr '\n' ' '
    # utime and stime are the 12th and 13th fields after the name, which may hold blanks.
    sed 's/.*) //' "$t/stat" 2>/dev/null | awk '{print $12 + $13}'
  done
}
# Measures [windows] windows of [seconds]; prints each and appends "percent switches/s" rows to $1.
measure() {
  local out=$1 name=$2 i a b t0 c0 s0 t1 c1 s1
  for i in $(seq 1 "$windows"); do
    a=$(sample)
    sleep "$seconds"
    b=$(sample)
    read -r t0 c0 s0 <<<"$a"
    read -r t1 c1 s1 <<<"$b"
    python3 - "$t0" "$c0" "$s0" "$t1" "$c1" "$s1" "$hz" "$name" "$i" >>"$out" <<'PY'
import sys
t0, c0, s0, t1, c1, s1, hz = map(float, sys.argv[1:8])
wall = t1 - t0
pct = (c1 - c0) / hz / wall * 100
cs = (s1 - s0) / wall
print("%.3f %.1f" % (pct, cs))
print("%s, window %s: %.2f %% of a core, %.1f context switches a second (%.1f s)" % (sys.argv[8], sys.argv[9], pct, cs, wall), file=sys.stderr)
PY
  done
}

login=$(wait_window "^Регистрация пользователя" 60) || { echo "no login window" >&2; tail -n 20 "$work/duve.log" >&2; exit 1; }
sleep 10
threads=$(ls /proc/$duve_pid/task | wc -l)
echo "login window alone: $threads threads"
measure "$work/anchor" "login window alone"

xdotool windowfocus --sync "$login" key Tab
xdotool type --delay 5 demo-oper
xdotool key Return
main=$(wait_window "^АРМ оператора" 120) || { echo "no main window" >&2; tail -n 20 "$work/duve.log" >&2; exit 1; }
# What a desktop's window manager does with a window just shown: it takes the keyboard focus.
# Without one, the hidden login window would keep the focus and its password field's cursor blink.
xdotool windowfocus --sync "$main"
echo "logged in; measuring after ${settle} s"
sleep "$settle"
threads=$(ls /proc/$duve_pid/task | wc -l)
echo "idle after login: $threads threads"
threads_sample >"$work/threads0"
phase0=$(now)
measure "$work/idle" "idle after login"
phase1=$(now)
threads_sample >"$work/threads1"
# Where the switches of the idle phase happened, thread by thread.
python3 - "$work/threads0" "$work/threads1" "$(echo "$phase1 - $phase0" | bc)" "$hz" <<'PY'
import sys
def load(path):
    out = {}
    for line in open(path):
        f = line.split()
        if len(f) == 4:
            out[f[0]] = (f[1], int(f[2]), int(f[3]))
    return out
a, b, wall, hz = load(sys.argv[1]), load(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
for tid in sorted(b, key=lambda t: -(b[t][1] - a.get(t, (0, 0, 0))[1])):
    name, s1, c1 = b[tid]
    # A thread started meanwhile counts from its start.
    _, s0, c0 = a.get(tid, (name, 0, 0))
    print("  thread %-16s %6s: %5.1f context switches a second, %.2f %% of a core%s" %
          (name, tid, (s1 - s0) / wall, (c1 - c0) / hz / wall * 100, "" if tid in a else " (started meanwhile)"))
PY
echo "load after: $(uptime)"

python3 - "$work/anchor" "$work/idle" <<'PY'
import statistics, sys
def rows(path):
    return [tuple(map(float, l.split())) for l in open(path) if l.strip()]
def mmm(values):
    return "%s / %s / %s" % tuple("%.2f" % v for v in (min(values), statistics.median(values), max(values)))
anchor, idle = rows(sys.argv[1]), rows(sys.argv[2])
print("CPU, %% of a core (min / median / max): idle after login %s; login window alone %s (goal < 1 %%)"
      % (mmm([r[0] for r in idle]), mmm([r[0] for r in anchor])))
print("context switches a second, all threads: idle after login %s; login window alone %s (goal <= 80)"
      % (mmm([r[1] for r in idle]), mmm([r[1] for r in anchor])))
PY
