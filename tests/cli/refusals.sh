#!/bin/sh
# Every input the program must refuse, as a table: the exit status, a piece of the message on
# stderr, and the command line. Usage: refusals.sh CATCREW WORKDIR
set -u
catcrew=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0

# A scenario file with the given lines.
scn() {
  name=$1
  shift
  printf '%s\n' "$@" > "$work/$name.scn"
  echo "$work/$name.scn"
}

check() {
  want_status=$1
  want_text=$2
  shift 2
  "$catcrew" "$@" > "$work/out" 2> "$work/err" < /dev/null
  status=$?
  if [ "$status" -ne "$want_status" ] || { [ -n "$want_text" ] && ! grep -qF -- "$want_text" "$work/err"; }; then
    echo "FAIL: catcrew $* -> exit $status (want $want_status), stderr:"
    sed 's/^/    /' "$work/err"
    echo "    (wanted: $want_text)"
    failures=$((failures + 1))
  fi
}

seconds="--seconds must be a number from 0 to 10^7"
after="--after must be a number from 0 to 10^7"
seed="--seed must be a whole number from 0 to 2^64-1"

# Numbers on the command line.
check 2 "$seconds" --headless --seconds nan
check 2 "$seconds" --headless --seconds inf
check 2 "$seconds" --headless --seconds -inf
check 2 "$seconds" --headless --seconds 1e308
check 2 "$seconds" --headless --seconds 10000001
check 2 "$seconds" --headless --seconds -1
check 2 "$seconds" --headless --seconds 0x10
check 2 "$seconds" --headless --seconds 5s
check 2 "$after" --screenshot "$work/shot.png" --after nan
check 2 "$after" --screenshot "$work/shot.png" --after 1e308
check 2 "--soak must be a number from 0 to 1000" bench --soak nan
check 2 "--soak must be a number from 0 to 1000" bench --soak 1e308
check 2 "--fps must be a whole number from 1 to 1000" --headless --fps 0
check 2 "--fps must be a whole number from 1 to 1000" --headless --fps 2.5
check 2 "$seed" --headless --seconds 0 --seed -1
check 2 "$seed" --headless --seconds 0 --seed 18446744073709551616
check 2 "$seed" --headless --seconds 0 --seed 100000000000000000000000
check 2 "$seed" --headless --seconds 0 --seed 1e3
check 0 "" --headless --seconds 0 --seed 18446744073709551615 --data "$work/data"
check 0 "" --headless --seconds 0 --seed 0 --data "$work/data"

# Files.
mkdir -p "$work/a_directory"
check 2 "cannot read scenario $work/a_directory: it is a directory" script "$work/a_directory"
check 2 "cannot read scenario $work/missing.scn: no such file" script "$work/missing.scn"
ok=$(scn ok "load 1" "frames 1")
for mode in "--headless --seconds 0" "script $ok" "" "bench --quick"; do
  # shellcheck disable=SC2086 # the mode is several words
  check 2 "cannot write the trace to /nonexistent/trace.jsonl" --trace /nonexistent/trace.jsonl $mode
done
printf '[display]\nwidth = "wide"\n' > "$work/wrong_type.toml"
check 2 "wrong_type.toml:2:9: display.width expects an integer, not a string" \
  --config "$work/wrong_type.toml" --headless --seconds 0
check 2 "display.width expects an integer" --set display.width=wide --headless --seconds 0
printf '[ads]\nlatency = nan\n' > "$work/nan.toml"
check 2 "nan.toml:2:11: \"ads.latency\" is not a finite number" --config "$work/nan.toml" --headless --seconds 0
printf '[ads]\nlatency = 1e308\n' > "$work/huge.toml"
check 2 "ads.latency must be a number from 0 to 3600" --config "$work/huge.toml" --headless --seconds 0
check 2 "display.width must be a number from 1 to 16384" --set display.width=-5 --headless --seconds 0
check 2 "display.device_scale must be a number from 0.1 to 20" --set display.device_scale=1e308 --headless --seconds 0
check 2 'log.level must be one of "info", "warning" or "error"' --set log.level=warn --headless --seconds 0

# Empty values are refused, never taken for the option left out.
check 2 "$seconds" --headless --seconds ""
check 2 "$seed" --headless --seconds 0 --seed ""
check 2 "--fps must be a whole number from 1 to 1000" --headless --fps ""
for option in --data --config --trace --size --screenshot; do
  check 2 "$option needs a value" --headless --seconds 0 "$option" ""
done
check 2 "--seconds needs a value" --headless --seconds
check 2 "--seed is given more than once" --headless --seconds 0 --seed 1 --seed 2
check 2 "FILE needs a value" script ""
check 2 "--json needs a value" bench --json ""
check 2 "--soak must be a number from 0 to 1000" bench --soak ""
check 2 "bench --only: no figure \"whole_gmae\"" bench --only whole_gmae
check 2 "bench --render --only: no configuration's name holds all of q5 heavy_levle" bench --render --only q5 --only heavy_levle
: > "$work/a_file"
check 2 "--data $work/a_file is not a folder" --headless --seconds 0 --data "$work/a_file"
check 2 "cannot make the data folder $work/a_file/below" --headless --seconds 0 --data "$work/a_file/below"

# Scenario lines: refused with exit 2, the error also on stderr with the file and line.
check 2 "run_nan.scn:2: run must be a number from 0 to 10^7" script "$(scn run_nan "load 1" "run nan")"
check 2 "run must be a number from 0 to 10^7" script "$(scn run_big "run 1e308")"
check 2 "run must be a number from 0 to 10^7" script "$(scn run_inf "run inf")"
check 2 "until's time limit must be a number from 0 to 10^7" \
  script "$(scn until_inf "load 1" "until GameManager.money > 5 inf")"
check 2 "frames must be a whole number from 0 to 10^9" script "$(scn frames_big "frames 10000000000")"
check 2 "ads latency must be a number from 0 to 3600" script "$(scn latency_nan "ads latency nan")"
check 2 "seed must be a whole number from 0 to 2^64-1" script "$(scn seed_neg "seed -1")"
check 2 "seed must be a whole number from 0 to 2^64-1" script "$(scn seed_big "seed 18446744073709551616")"
check 2 "prefs set float must be a number" script "$(scn prefs_nan "prefs set speed float nan")"
check 2 "argument 1 'nan' does not fit" script "$(scn call_nan "load 1" "frames 1" "call StatusBar.Add nan")"
check 2 "config_huge.scn:2: ads.latency must be a number from 0 to 3600" \
  script "$(scn config_huge "load 1" "config ads.latency 1e308")"
check 2 "fps must be a number from 0.1 to 1000" script "$(scn fps_zero "fps 0")"
check 2 "fps must be a number from 0.1 to 1000" script "$(scn fps_inf "fps inf")"
check 2 "log_level.scn:2: log.level must be one of" script "$(scn log_level "load 1" "config log.level loud")"
{ echo "load 1"; head -c 1100000 /dev/zero | tr '\0' x; echo; echo "run 1"; } > "$work/huge_line.scn"
check 2 "huge_line.scn:2: the line is longer than 1 MiB" script "$work/huge_line.scn"
long_name=$(head -c 100000 /dev/zero | tr '\0' x)
check 2 "long_name.scn:2: no button xxx" script "$(scn long_name "load 1" "press $long_name")"
if [ "$(wc -c < "$work/err")" -gt 1000 ]; then
  echo "FAIL: a line naming 100 kB of text echoed $(wc -c < "$work/err") bytes on stderr"
  failures=$((failures + 1))
fi
check 1 "until_late.scn:2: until GameManager.money > 100000 did not hold" \
  script "$(scn until_late "load 1" "until GameManager.money > 100000 1")"

# Without a display the window says so plainly, with nothing else on stderr, and leaves cleanly
# while the sounds it started making are still being made.
for round in 1 2 3; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
    "$catcrew" --data "$work/no_display" > "$work/out" 2> "$work/err" < /dev/null
  status=$?
  if [ "$status" -ne 1 ] || [ "$(wc -l < "$work/err")" -ne 1 ] || ! grep -q "no display available" "$work/err"; then
    echo "FAIL: a window run without a display -> exit $status (want 1 and one line), stderr:"
    sed 's/^/    /' "$work/err"
    failures=$((failures + 1))
  fi
done

# stderr carries errors only, unless --verbose.
check 0 "" --headless --autoplay --seconds 40 --data "$work/quiet"
if [ -s "$work/err" ]; then
  echo "FAIL: a quiet headless run wrote to stderr:"
  sed 's/^/    /' "$work/err"
  failures=$((failures + 1))
fi
check 0 "[warning] HOUSE COMPLETED!" --headless --autoplay --seconds 40 --data "$work/verbose" --verbose

[ "$failures" -eq 0 ] && echo "all refusals hold"
exit "$failures"
