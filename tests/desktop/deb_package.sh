#!/bin/sh
# Builds the Debian package from this build tree and inspects it: the files a desktop needs are
# in it, its dependencies came from dpkg-shlibdeps, and the program unpacked from it starts.
# Prints the package's size and its installed size.
# Usage: deb_package.sh BUILD_DIR WORK_DIR
set -eu
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "deb_package: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
set -- "$work"/catcrew_*_amd64.deb
[ -f "$1" ] || fail "no catcrew_VERSION_amd64.deb in $work"
deb=$1

dpkg-deb -c "$deb" >"$work/contents"
for path in /catcrew /share/applications/com.catcrew.game.desktop /share/metainfo/com.catcrew.game.metainfo.xml \
            /share/man/man6/catcrew.6.gz /share/doc/catcrew/copyright /share/catcrew/settings.toml \
            /share/icons/hicolor/48x48/apps/com.catcrew.game.png /share/icons/hicolor/512x512/apps/com.catcrew.game.png; do
  grep -q -- "$path\$" "$work/contents" || fail "the package lacks $path"
done

depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libsqlite3-0 libopenal1 libc6 libgl1; do
  printf '%s\n' "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = catcrew ] || fail "the package is not called catcrew"

dpkg-deb -x "$deb" "$work/root"
program=$(find "$work/root" -type f -name catcrew -perm -u+x)
"$program" --version | grep -q '^catcrew (Cat Crew) ' || fail "$program does not start"
desktop-file-validate "$work/root/usr/share/applications/com.catcrew.game.desktop"

echo "deb_package: $(basename "$deb"): $(wc -c <"$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
