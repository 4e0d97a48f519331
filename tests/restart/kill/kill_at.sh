#!/bin/sh
# kill_at.sh CATCREW WORKDIR MOMENT: plays play.scn up to `# moment MOMENT`, kills the process
# there, starts again on the same data with restart.scn, and checks the row of `moments` for that
# moment and that no figure the player had before the kill is less after it.
set -eu
catcrew=$1 work=$2 moment=$3
here=$(dirname "$0")
row=$(grep "^$moment " "$here/moments" | cut -d' ' -f2-)
[ -n "$row" ] || { echo "no row for $moment in $here/moments"; exit 2; }
rm -rf "$work" && mkdir -p "$work"
sed "/^# moment $moment\$/q" "$here/play.scn" > "$work/until.scn"
grep -q "^# moment $moment\$" "$work/until.scn" || { echo "no moment $moment in play.scn"; exit 2; }
printf 'dump GameManager\nkill\n' >> "$work/until.scn"
printf '{"kind": "dump", "of": "GameManager", "instances": [%s]}\n' "$row" > "$work/after.expect"

"$catcrew" --data "$work/data" script "$work/until.scn" > "$work/before.trace"
"$catcrew" --data "$work/data" script "$here/restart.scn" --expect "$work/after.expect" > "$work/after.trace"

grep '"of":"GameManager"' "$work/before.trace" | tail -n 1 > "$work/before.json"
grep '"of":"GameManager"' "$work/after.trace" | tail -n 1 > "$work/after.json"
jq -e -n --slurpfile b "$work/before.json" --slurpfile a "$work/after.json" '
  ($b[0].instances[0]) as $b | ($a[0].instances[0]) as $a |
  ([ "money", "speed", "cat3lvl", "bt1count", "bt2count", "bt3count", "catSpeed", "house_full" ]
     | map(select($a[.] < $b[.])))
  + (if $a.cats < $b.cats + (if $b.catbuy then 1 else 0 end) then ["cats"] else [] end)
  + (if $a.cat3 < $b.cat3 + (if $b.catbuy3 then 1 else 0 end) then ["cat3"] else [] end)
  + (if $a.house_full == $b.house_full and $a.house_units < $b.house_units then ["house_units"] else [] end)
  | if length == 0 then true else error("less after the kill than before it: \(.)") end' > /dev/null
