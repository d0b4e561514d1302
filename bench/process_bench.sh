# The whole program as a user meets it, measured from outside and run inside the
# whole-program harness (a private X server with a window manager, a private
# D-Bus session with a tray host). Prints one table, each figure the median of
# several runs:
#   - memory (PSS, from /proc/PID/smaps_rollup) of the program's processes —
#     the main one and every descendant, WebKit's among them — after a start
#     with --minimized once the tray item has registered with the host, again
#     after "Abrir Brivola" showed the window and its page painted, and once
#     more after the window was closed and stayed closed for the release delay
#     (BRIVOLA_RELEASE_AFTER_S, here BENCH_RELEASE_AFTER_S, default 2 s);
#   - the time from launch to the tray item's registration (--minimized), and
#     to the page's first paint in a shown window (a plain start), beside that
#     of a bare WebKitGTK window (bare_window beside the probe), WebKit's own
#     floor: the two are started one right after the other, in turns, and the
#     ratio is the median of each pair's;
#   - the time of `brivola --apply` with an invalid payload;
#   - the processor time that all its processes use in a minute idle in the
#     tray (BENCH_IDLE_SECONDS of measure, default 60), and of it the share of
#     the programs they start (the Wi-Fi watcher's summary tool);
#   - the stripped size of the executable and of the modules beside it.
# Arguments: LAUNCH_PROBE [RUNS]. Every launch gets a data folder of its own,
# as a new user's; one launch before the measured ones warms the caches.
source "$E2E_DIR/lib.sh"
probe=$1 runs=${2:-5}
bare=$(dirname "$probe")/bare_window
settle=${BENCH_SETTLE_SECONDS:-3}
export BRIVOLA_RELEASE_AFTER_S=${BENCH_RELEASE_AFTER_S:-2}
start_window_manager
start_desktop_bus

# Field $2 ("Pss", "Rss") of process $1's memory, in KiB.
memory_kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

# "PSS_KB MAIN_PSS_KB RSS_KB PROCESSES WEBKIT_PROCESSES WEBKIT_MAPPED" for the
# tree of $1 (RSS counts each process's pages whole, shared or not: unlike PSS
# it does not depend on what else the machine runs).
memory_of() {
  local main=$1 pss=0 rss=0 count=0 webkit=0 pid
  for pid in $(process_tree "$main"); do
    pss=$((pss + $(memory_kb "$pid" Pss)))
    rss=$((rss + $(memory_kb "$pid" Rss)))
    count=$((count + 1))
    grep -q WebKit "/proc/$pid/comm" 2>/dev/null && webkit=$((webkit + 1))
  done
  local mapped=no
  grep -q 'libwebkit2gtk' "/proc/$main/maps" 2>/dev/null && mapped=yes
  echo "$pss $(memory_kb "$main" Pss) $rss $count $webkit $mapped"
}

# Ends the program $1 (not a child of this shell) and waits for its processes.
stop_program() {
  local pid=$1 tree
  tree=$(process_tree "$pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    local alive=0 p
    for p in $tree; do kill -0 "$p" 2>/dev/null && alive=1; done
    ((alive == 0)) && return 0
    sleep 0.1
  done
  for p in $tree; do kill -9 "$p" 2>/dev/null || true; done
}

fresh_user() {
  export XDG_DATA_HOME="$WORK/data-$1"
  rm -f "$DESKTOP/items"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }

# Whether a process of the tree of $1 is WebKit's.
has_webkit() {
  local pid
  for pid in $(process_tree "$1"); do grep -q '^WebKit' "/proc/$pid/comm" 2>/dev/null && return 0; done
  return 1
}

declare -a tray_ms paint_ms bare_ms paint_ratio apply_ms apply_cpu true_ms pss_tray pss_tray_main \
  rss_tray procs_tray webkit_tray mapped_tray pss_shown pss_shown_main rss_shown procs_shown \
  pss_released pss_released_main rss_released procs_released

for ((run = 0; run <= runs; run++)); do
  # The tray: a start at login.
  fresh_user "tray-$run"
  read -r pid ms < <("$probe" --until-file "$DESKTOP/items" --log "$WORK/brivola.err" -- \
    "$BRIVOLA" --minimized) || fail "the tray item did not register"
  sleep "$settle"
  read -r total main rss count webkit mapped < <(memory_of "$pid")
  click_tray_item "Abrir Brivola" || fail "cannot choose Abrir Brivola"
  wait_for '[[ -n "$(visible_windows)" ]]' 30 || fail "Abrir Brivola showed no window"
  wait_for "page_rendered $(visible_windows) bench-shown" 30 || fail "the page did not render"
  sleep "$settle"
  read -r shown shown_main shown_rss shown_count _ _ < <(memory_of "$pid")
  # Closed: the page goes once the release delay has passed (a program that
  # keeps it is measured when it would have gone, with some time to spare).
  wmctrl -c Brivola
  wait_for '[[ -z "$(visible_windows)" ]]' 10 || fail "the window did not hide on a close request"
  wait_for "! has_webkit $pid" $((BRIVOLA_RELEASE_AFTER_S + 10)) || true
  sleep "$settle"
  read -r released released_main released_rss released_count _ _ < <(memory_of "$pid")
  stop_program "$pid"
  ((run == 0)) && continue
  tray_ms+=("$ms") pss_tray+=("$total") pss_tray_main+=("$main") rss_tray+=("$rss")
  procs_tray+=("$count")
  webkit_tray+=("$webkit") mapped_tray+=("$mapped")
  pss_shown+=("$shown") pss_shown_main+=("$shown_main") rss_shown+=("$shown_rss")
  procs_shown+=("$shown_count")
  pss_released+=("$released") pss_released_main+=("$released_main") rss_released+=("$released_rss")
  procs_released+=("$released_count")

  # A start with the window shown at once, and the bare window, in turns
  # which of them goes first.
  fresh_user "window-$run"
  for which in $(((run % 2)) && echo "bare brivola" || echo "brivola bare"); do
    if [[ $which == bare ]]; then
      read -r pid bare_run < <("$probe" --until-painted "Bare WebKit" --log "$WORK/bare.err" -- "$bare") ||
        fail "the bare window was not painted"
    else
      read -r pid ms < <("$probe" --until-painted Brivola --log "$WORK/brivola.err" -- "$BRIVOLA") ||
        fail "the page was not painted"
    fi
    stop_program "$pid"
  done
  paint_ms+=("$ms") bare_ms+=("$bare_run")
  paint_ratio+=("$(awk -v a="$ms" -v b="$bare_run" 'BEGIN { printf "%.3f", a / b }')")
done

# Idle in the tray. Children that ended within the measure count through the
# process that waited for them; one that ends after the first reading counts
# only for its rest, as its parent's reaped time grows by its whole.
# "TICKS CHILD_TICKS" of the tree of $1 (user and system time, clock ticks).
cpu_ticks() {
  local total=0 reaped=0 pid fields
  for pid in $(process_tree "$1"); do
    # After the command's name: utime, stime, cutime and cstime are fields 12 to 15.
    read -ra fields < <(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
    total=$((total + fields[11] + fields[12] + fields[13] + fields[14]))
    reaped=$((reaped + fields[13] + fields[14]))
  done
  echo "$total $reaped"
}
idle_seconds=${BENCH_IDLE_SECONDS:-60}
fresh_user idle
read -r pid _ < <("$probe" --until-file "$DESKTOP/items" --log "$WORK/brivola.err" -- \
  "$BRIVOLA" --minimized) || fail "the tray item did not register"
sleep "$settle"
read -r idle_before reaped_before < <(cpu_ticks "$pid")
sleep "$idle_seconds"
read -r idle_after reaped_after < <(cpu_ticks "$pid")
stop_program "$pid"
per_minute() {
  awk -v ticks="$1" -v hz="$(getconf CLK_TCK)" -v s="$idle_seconds" \
    'BEGIN { printf "%.2f s", ticks / hz * 60 / s }'
}

# The privileged mode, refused at once: the cost of loading the program.
for ((run = 0; run <= runs * 4; run++)); do
  read -r status ms cpu < <("$probe" --until-exit -- "$BRIVOLA" --apply 'not!base64')
  [[ $status -eq 1 ]] || fail "--apply with an invalid payload ended with status $status"
  ((run == 0)) || apply_ms+=("$ms") apply_cpu+=("$cpu")
  # The same for a program that loads nothing, as the yardstick of this machine's load.
  read -r _ ms < <("$probe" --until-exit -- /bin/true)
  ((run == 0)) || true_ms+=("$ms")
done

mb() { awk -v kb="$1" 'BEGIN { if (kb == "-") print "-"; else printf "%.1f MB", kb / 1024 }'; }
stripped_kb() { strip -o "$WORK/stripped" "$1" && echo $(($(stat -c %s "$WORK/stripped") / 1024)); }
row() { printf '%-58s %12s\n' "$1" "$2"; }

printf '\nWhole program (median of %d runs; --apply of %d; idle: one start, %d s)\n' "$runs" \
  $((runs * 4)) "$idle_seconds"
row "PSS, --minimized, tray ready (all processes)" "$(mb "$(printf '%s\n' "${pss_tray[@]}" | median)")"
row "  the main process" "$(mb "$(printf '%s\n' "${pss_tray_main[@]}" | median)")"
row "  RSS of all processes" "$(mb "$(printf '%s\n' "${rss_tray[@]}" | median)")"
row "  processes / of them WebKit's" \
  "$(printf '%s\n' "${procs_tray[@]}" | median) / $(printf '%s\n' "${webkit_tray[@]}" | median)"
row "  WebKit mapped in the main process" "$(printf '%s\n' "${mapped_tray[@]}" | sort | uniq -c |
  awk '{ printf "%s%s×%s", sep, $2, $1; sep = " " }')"
row "PSS, window shown and painted (all processes)" "$(mb "$(printf '%s\n' "${pss_shown[@]}" | median)")"
row "  the main process" "$(mb "$(printf '%s\n' "${pss_shown_main[@]}" | median)")"
row "  RSS of all processes" "$(mb "$(printf '%s\n' "${rss_shown[@]}" | median)")"
row "  processes" "$(printf '%s\n' "${procs_shown[@]}" | median)"
row "PSS, window closed for the release delay (${BRIVOLA_RELEASE_AFTER_S} s)" \
  "$(mb "$(printf '%s\n' "${pss_released[@]}" | median)")"
row "  the main process" "$(mb "$(printf '%s\n' "${pss_released_main[@]}" | median)")"
row "  RSS of all processes" "$(mb "$(printf '%s\n' "${rss_released[@]}" | median)")"
row "  processes" "$(printf '%s\n' "${procs_released[@]}" | median)"
row "launch to tray ready (--minimized)" "$(printf '%s\n' "${tray_ms[@]}" | median) ms"
row "launch to first paint of the page" "$(printf '%s\n' "${paint_ms[@]}" | median) ms"
row "  a bare WebKitGTK window, WebKit's floor" "$(printf '%s\n' "${bare_ms[@]}" | median) ms"
row "  the page's over the bare window's (paired runs)" "$(printf '%s\n' "${paint_ratio[@]}" | median)×"
row "idle in the tray: processor time a minute (all processes)" \
  "$(per_minute $((idle_after - idle_before)))"
row "  of it programs they start (watcher's summary tool)" \
  "$(per_minute $((reaped_after - reaped_before)))"
row "brivola --apply, invalid payload" "$(printf '%s\n' "${apply_ms[@]}" | median) ms"
row "  of it processor time (user and system)" "$(printf '%s\n' "${apply_cpu[@]}" | median) ms"
row "  /bin/true, for comparison" "$(printf '%s\n' "${true_ms[@]}" | median) ms"
bin=$(dirname "$BRIVOLA")
row "stripped size of brivola" "$(stripped_kb "$BRIVOLA") KiB"
for part in "$bin"/brivola-*.so "$bin"/brivola-webview; do
  [[ -f "$part" ]] && row "stripped size of $(basename "$part")" "$(stripped_kb "$part") KiB"
done
exit 0
