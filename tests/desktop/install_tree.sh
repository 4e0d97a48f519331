#!/bin/sh
# Installs the build into a scratch prefix and checks it the way a desktop and a software centre
# will read it: both validators, every icon size at its size, the man page clean, and the
# installed program starting.
# Usage: install_tree.sh BUILD_DIR WORK_DIR APP_ID
set -eu
build=$1 work=$2 id=$3
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_tree: $*" >&2; exit 1; }

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
appstreamcli validate-tree --no-net "$prefix"

# The desktop entry must start what was installed and show an icon that was installed. Its Exec
# is the full path under the configured prefix, which this scratch prefix stands in for.
exec_path=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$exec_path" in
  "$configured_prefix"/*) [ -x "$prefix/${exec_path#"$configured_prefix"/}" ] ||
                          fail "Exec=$exec_path is not the installed program" ;;
  *) fail "Exec=$exec_path is not under the install prefix $configured_prefix" ;;
esac
icon_name=$(sed -n 's/^Icon=//p' "$desktop")

for size in 48 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
  [ -f "$png" ] || fail "no ${size} px icon $png"
  # A PNG's header: the signature, then IHDR's width and height as big-endian 32-bit numbers.
  signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims, not ${size}x${size}"
done

man=$prefix/share/man/man6/catcrew.6.gz
[ -f "$man" ] || fail "no man page"
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the man page has warnings: $warnings"
fi
[ -f "$prefix/share/catcrew/settings.toml" ] || fail "the settings supplied with the game are not installed"

"$prefix/bin/catcrew" --version | grep -q '^catcrew (Cat Crew) '
ALSOFT_DRIVERS=null "$prefix/bin/catcrew" --headless --seconds 1 --data "$work/data"
echo "install_tree: $prefix checks out"
