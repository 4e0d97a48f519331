#!/bin/sh
# The man page follows --help: every long option that `catcrew --help` or the help of any of its
# commands prints has an entry in the man page, every command is described there, and the man
# page names no option that the program does not have.
# Usage: man_names_every_option.sh CATCREW MAN_PAGE
set -eu
catcrew=$1 page=$2

# The man page's text with roff's escaped hyphens and quotes taken out.
text=$(sed -e 's/\\-/-/g' -e 's/"//g' "$page")

helps=""
# Walks the command tree: "catcrew --help", then "catcrew save --help", "catcrew save export --help"...
walk() {
  out=$("$catcrew" "$@" --help)
  helps="$helps
$out"
  subcommands=$(printf '%s\n' "$out" | sed -n '/^Subcommands:/,/^$/p' | sed '1d' | awk 'NF {print $1}')
  for sub in $subcommands; do
    command="$* $sub"
    command=${command# }
    printf '%s\n' "$text" | grep -qF -- "$command" || { echo "man page: no entry for the command '$command'" >&2; missing=1; }
    walk "$@" "$sub"
  done
}

missing=0
walk
for option in $(printf '%s\n' "$helps" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
  printf '%s\n' "$text" | grep -qE -- "$option([^a-z0-9-]|\$)" || { echo "man page: no entry for $option" >&2; missing=1; }
done
for option in $(printf '%s\n' "$text" | grep -v '^\.\\"' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
  printf '%s\n' "$helps" | grep -qE -- "$option([^a-z0-9-]|\$)" || { echo "man page: $option is not an option of catcrew" >&2; missing=1; }
done
[ "$missing" -eq 0 ] && echo "man page names every option of --help"
exit "$missing"
