#!/usr/bin/env bash
# Builds the C host in host.c outside the tree against installed libraries,
# once with find_package and once with pkg-config and gcc, runs both, checks
# the libraries' SONAME, and builds it once more in a parent project that
# adds this source tree.
#   tests/consumers/run.sh PREFIX   libraries installed under PREFIX
#   tests/consumers/run.sh          installed where the system looks (a .deb)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix="${1:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -n "$prefix" ]; then
  prefix="$(cd "$prefix" && pwd)"
  pcdir="$(dirname "$(find "$prefix" -name kestrio-avi.pc -print -quit)")"
  export PKG_CONFIG_PATH="$pcdir"
  cmake_prefix=(-DCMAKE_PREFIX_PATH="$prefix")
else
  cmake_prefix=()
fi
libdir="$(realpath "$(pkg-config --variable=libdir kestrio-avi)")"

# Inputs: two bundled example images, and a file with one JFIF header.
cp "$here/../../examples/sunset-24bit.bmp" "$here/../../examples/rings-8bit.bmp" "$work/"
printf 'sunset-24bit.bmp\nrings-8bit.bmp\n' >"$work/list.txt"
printf 'deck\377\330\377\340\000\020JFIF\000\001\001rest' >"$work/deck.bin"

check_run() {  # NAME HOST
  (cd "$work" && rm -f out.avi pic1.jpg && "$2" out.avi list.txt deck.bin pic)
  [ -s "$work/out.avi" ] || { echo "$1: no AVI written" >&2; exit 1; }
  [ -s "$work/pic1.jpg" ] || { echo "$1: no picture written" >&2; exit 1; }
  # The host must load the libraries it was built against, from libdir
  # (/lib is /usr/lib on Debian, hence the real paths).
  for library in KESTRIOAVI KESTRIOPPTEXTRACT; do
    loaded="$(ldd "$2" | awk -v name="lib$library.so.1" '$1 == name { print $3 }')"
    if [ -z "$loaded" ] || [ "$(realpath "$loaded")" != "$(realpath "$libdir/lib$library.so.1")" ]; then
      echo "$1: lib$library.so.1 is not loaded from $libdir:" >&2; ldd "$2" >&2; exit 1
    fi
  done
  echo "$1: host ran against $libdir"
}

cmake -S "$here" -B "$work/cmake-host" "${cmake_prefix[@]}" >/dev/null
cmake --build "$work/cmake-host" >/dev/null
check_run find_package "$work/cmake-host/host"

gcc -std=c11 -Wall -Wextra -Wpedantic -Werror "$here/host.c" -o "$work/pkg-config-host" \
  $(pkg-config --cflags --libs kestrio-avi kestrio-pptextract) -Wl,-rpath,"$libdir"
check_run pkg-config "$work/pkg-config-host"

# The same host in a parent project that adds the source tree; the parent
# gives no build type, and none may be forced on it.
cmake -S "$here/subproject" -B "$work/subproject" -DKESTRIO_PARENT_BUILD_TYPE= >/dev/null
cmake --build "$work/subproject" -j 4 >/dev/null
(cd "$work" && rm -f out.avi pic1.jpg && "$work/subproject/host" out.avi list.txt deck.bin pic)
echo "add_subdirectory: host built with the parent's build type"

for library in KESTRIOAVI KESTRIOPPTEXTRACT; do
  soname="$(objdump -p "$libdir/lib$library.so" | awk '$1 == "SONAME" { print $2 }')"
  [ "$soname" = "lib$library.so.1" ] || { echo "lib$library.so has SONAME '$soname', not lib$library.so.1" >&2; exit 1; }
  [ -f "$libdir/lib$library.so.1" ] || { echo "lib$library.so.1 missing" >&2; exit 1; }
  echo "lib$library.so: SONAME $soname"
done
