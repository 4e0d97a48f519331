#!/bin/sh
# The save commands on a game that was really played: export, reset, import gives back the same
# save; reset without a terminal and without --yes refuses; a cut-short file is refused with a
# message and exit status 2 and leaves the saved game as it was. --data works before and after
# the command.
# Usage: save_commands.sh CATCREW WORK_DIR PLAY_SCENARIO
set -eu
catcrew=$1 work=$2 play=$3
rm -rf "$work"
mkdir -p "$work"
data=$work/data
fail() { echo "save_commands: $*" >&2; exit 1; }

ALSOFT_DRIVERS=null "$catcrew" --data "$data" script "$play" >/dev/null
"$catcrew" --data "$data" save export "$work/kept.json" >/dev/null
grep -q '"money"' "$work/kept.json" || fail "the export holds no money"

status=0
"$catcrew" --data "$data" save reset </dev/null >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "reset without a terminal or --yes exited $status, not 2"
grep -q -- '--yes' "$work/err" || fail "the refusal does not point at --yes"

"$catcrew" save reset --yes --data "$data" >/dev/null
"$catcrew" --data "$data" save export "$work/empty.json" >/dev/null
grep -q '"prefs": {}' "$work/empty.json" || fail "reset left keys behind"

head -c 200 "$work/kept.json" >"$work/cut.json"
status=0
"$catcrew" --data "$data" save import "$work/cut.json" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a cut-short file was imported (exit $status)"
grep -q 'cannot import .*cut.json: .*unchanged' "$work/err" || fail "unclear refusal: $(cat "$work/err")"
"$catcrew" --data "$data" save export "$work/after.json" >/dev/null
cmp -s "$work/empty.json" "$work/after.json" || fail "a refused import changed the saved game"

"$catcrew" --data "$data" save import "$work/kept.json" >/dev/null
"$catcrew" --data "$data" save export "$work/again.json" >/dev/null
cmp "$work/kept.json" "$work/again.json" || fail "export, reset, import did not give back the same save"
echo "save_commands: export, reset and import keep every key"
