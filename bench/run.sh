#!/usr/bin/env bash
# The benchmark: builds Release in its own folder, makes its inputs in a
# temporary folder, times bmp2avi and extractppt as whole processes with
# hyperfine beside ffmpeg and beside plain copies of the same bytes (the
# floor), and prints one table of medians and ratios, then the peak memory
# of two conversions. Needs hyperfine, ffmpeg and GNU time; installs nothing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRIO_BENCH_BUILD:-$root/build-bench}
runs=${KESTRIO_BENCH_RUNS:-5}

for tool in hyperfine ffmpeg /usr/bin/time taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/run.sh: $tool is missing; apt-get install hyperfine ffmpeg time" >&2
    exit 1
  fi
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRIO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j 4 --target bmp2avi extractppt make_bench_inputs >/dev/null
bmp2avi=$build/bin/bmp2avi
extractppt=$build/bin/extractppt

# Inputs and outputs on the same disk, so that the floor and the tools do
# the same work; never /dev/null for an output.
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrio-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
in=$work/in
out=$work/out
mkdir "$in" "$out"
echo "making inputs in $work ..." >&2
"$build/bin/make_bench_inputs" "$in"

# Outputs of the right sizes for the floors that copy or write them (dd with
# large blocks: head -c writes 8 KiB at a time and would flatter the tools).
"$bmp2avi" "$in/plain.txt" "$in/plain.avi" >/dev/null
"$bmp2avi" --fps 1 --in-between 10 "$in/fade.txt" "$in/fade.avi" >/dev/null
fadeBytes=$(stat -c %s "$in/fade.avi")
frameBytes=$((1920 * 3 * 1080))
"$bmp2avi" -q --fps 25 --hold 1 --fade 0.5 -o "$in/hold.avi" "$in"/fade-?.bmp "$in"/fade-1?.bmp
holdBytes=$(stat -c %s "$in/hold.avi")
rm -f "$in/hold.avi"
"$bmp2avi" --in-between 2 "$in/small-fade.txt" "$in/small-fade.avi" >/dev/null
smallFadeBytes=$(stat -c %s "$in/small-fade.avi")
"$bmp2avi" --fps 1 --in-between 4 "$in/uhd-fade.txt" "$in/uhd-fade.avi" >/dev/null
uhdFadeBytes=$(stat -c %s "$in/uhd-fade.avi")
rm -f "$in"/small-fade.avi "$in"/uhd-fade.avi
# Copies into another file system: tmpfs, where copy_file_range refuses.
shm=$(mktemp -d /dev/shm/kestrio-bench.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT

ffconvert="ffmpeg -nostdin -loglevel error -y -f concat -safe 0"
# tailCommands INPUT STARTS FOLDER: one tail -c +N a picture, the floor of
# copying every picture to the input's end.
tailCommands() {
  local commands="" n=0 start
  while read -r start; do
    n=$((n + 1))
    commands+="tail -c +$((start + 1)) $1 > $3/t$n.jpg; "
  done <"$2"
  echo "$commands"
}
tails=$(tailCommands "$in/pictures.bin" "$in/picture-starts.txt" "$out")
shmTails=$(tailCommands "$in/small-pictures.bin" "$in/small-picture-starts.txt" "$shm")

table=$work/table.txt
threadTable=$work/threads.txt
: >"$table"
: >"$threadTable"

# wanted CASE: whether KESTRIO_BENCH_ONLY (an extended regular expression,
# e.g. "extract|carve") lets the case run; every case runs without it.
wanted() { [[ -z ${KESTRIO_BENCH_ONLY:-} || $1 =~ $KESTRIO_BENCH_ONLY ]]; }

# measure CASE PEER FLOOR NAME COMMAND [NAME COMMAND ...]: times the commands
# in one hyperfine run and adds their medians to the table, as ratios against
# the command named PEER and the one named FLOOR ("-" for none).
measure() {
  local label=$1 peer=$2 floor=$3
  wanted "$label" || return 0
  shift 3
  local named=()
  while (($#)); do
    named+=(-n "$1" "$2")
    shift 2
  done
  echo "timing: $label ..." >&2
  hyperfine --warmup 1 --runs "$runs" --style none --prepare "rm -rf $out/* $shm/*" \
    --export-csv "$work/times.csv" "${named[@]}" >/dev/null
  awk -F, -v label="$label" -v peer="$peer" -v floor="$floor" '
    NR > 1 { name[NR] = $1; median[NR] = $4; if ($1 == peer) p = $4; if ($1 == floor) f = $4 }
    END {
      for (i = 2; i <= NR; ++i) {
        printf "%-26s %-34s %9.3f %8s %8s\n", (i == 2 ? label : ""), name[i], median[i],
               (p ? sprintf("%.2f", median[i] / p) : "-"), (f ? sprintf("%.2f", median[i] / f) : "-")
      }
    }' "$work/times.csv" >>"$table"
  # Each "X --threads 1" beside X or "X (default)": the default threads
  # against one, side by side.
  awk -F, -v label="$label" '
    NR > 1 { median[$1] = $4; order[NR] = $1 }
    END {
      for (i = 2; i in order; ++i) {
        one = order[i]
        if (one !~ / --threads 1$/) continue
        base = substr(one, 1, length(one) - 12)
        many = (base in median) ? base : base " (default)"
        if (many in median)
          printf "%-26s %-34s %9.3f %9.3f %8.2f\n", label, base, median[one], median[many], median[many] / median[one]
      }
    }' "$work/times.csv" >>"$threadTable"
}

measure "1 plain, 24-bit" "ffmpeg concat" "floor: cat images" \
  "bmp2avi (default)" "$bmp2avi $in/plain.txt $out/a.avi" \
  "bmp2avi --threads 1" "$bmp2avi --threads 1 $in/plain.txt $out/a.avi" \
  "bmp2avi - > /dev/null" "$bmp2avi $in/plain.txt - > /dev/null 2>&1" \
  "ffmpeg concat" "$ffconvert -r 25 -i $in/plain.ffconcat -c:v rawvideo -pix_fmt bgr24 $out/f.avi" \
  "floor: cat images" "cat $in/plain-*.bmp > $out/c.bin" \
  "copy of equal output" "cat $in/plain.avi > $out/c.avi"

for depth in 8 4 1; do
  measure "2 palette, $depth-bit" "ffmpeg concat" "floor: copy of equal output" \
    "bmp2avi (default)" "$bmp2avi $in/palette$depth.txt $out/a.avi" \
    "bmp2avi --threads 1" "$bmp2avi --threads 1 $in/palette$depth.txt $out/a.avi" \
    "bmp2avi - > /dev/null" "$bmp2avi $in/palette$depth.txt - > /dev/null 2>&1" \
    "ffmpeg concat" "$ffconvert -r 25 -i $in/palette$depth.ffconcat -c:v rawvideo -pix_fmt bgr24 $out/f.avi" \
    "floor: copy of equal output" "cat $in/plain.avi > $out/c.avi" \
    "cat images" "cat $in/palette$depth-*.bmp > $out/c.bin"
done

# The cross-fade: the library's one thread (--threads 1), the tool's
# default and other counts, and the default pinned to two cores (taskset),
# as on a machine of two.
measure "3 cross-fade, 12 x 10" "ffmpeg framerate" "floor: write equal output" \
  "bmp2avi --threads 1" "$bmp2avi --fps 1 --in-between 10 --threads 1 $in/fade.txt $out/a.avi" \
  "bmp2avi --threads 1 - > /dev/null" "$bmp2avi --fps 1 --in-between 10 --threads 1 $in/fade.txt - > /dev/null 2>&1" \
  "bmp2avi --threads 2" "$bmp2avi --fps 1 --in-between 10 --threads 2 $in/fade.txt $out/a.avi" \
  "bmp2avi --threads 3" "$bmp2avi --fps 1 --in-between 10 --threads 3 $in/fade.txt $out/a.avi" \
  "bmp2avi --threads 4" "$bmp2avi --fps 1 --in-between 10 --threads 4 $in/fade.txt $out/a.avi" \
  "bmp2avi --threads 6" "$bmp2avi --fps 1 --in-between 10 --threads 6 $in/fade.txt $out/a.avi" \
  "bmp2avi (default)" "$bmp2avi --fps 1 --in-between 10 $in/fade.txt $out/a.avi" \
  "bmp2avi (default) - > /dev/null" "$bmp2avi --fps 1 --in-between 10 $in/fade.txt - > /dev/null 2>&1" \
  "bmp2avi (default) on cores 0 1" "taskset -c 0,1 $bmp2avi --fps 1 --in-between 10 $in/fade.txt $out/a.avi" \
  "bmp2avi --threads 1 on cores 0 1" "taskset -c 0,1 $bmp2avi --fps 1 --in-between 10 --threads 1 $in/fade.txt $out/a.avi" \
  "ffmpeg framerate" "$ffconvert -r 1 -i $in/fade.ffconcat -vf framerate=fps=10:interp_start=0:interp_end=255:scene=100 -c:v rawvideo -pix_fmt bgr24 $out/f.avi" \
  "floor: write equal output" "dd if=/dev/zero of=$out/z.bin bs=1M count=$fadeBytes iflag=count_bytes status=none" \
  "write it in frame-sized blocks" "dd if=/dev/zero of=$out/z.bin bs=$frameBytes count=$fadeBytes iflag=count_bytes status=none"

# fadeCase LABEL LIST IN-BETWEEN BYTES: a fade of more pairs or larger frames.
fadeCase() {
  measure "$1" "-" "floor: write equal output" \
    "bmp2avi --threads 1" "$bmp2avi --fps 1 --in-between $3 --threads 1 $in/$2.txt $out/a.avi" \
    "bmp2avi (default)" "$bmp2avi --fps 1 --in-between $3 $in/$2.txt $out/a.avi" \
    "bmp2avi (default) - > /dev/null" "$bmp2avi --fps 1 --in-between $3 $in/$2.txt - > /dev/null 2>&1" \
    "bmp2avi (default) on cores 0 1" "taskset -c 0,1 $bmp2avi --fps 1 --in-between $3 $in/$2.txt $out/a.avi" \
    "bmp2avi --threads 1 on cores 0 1" "taskset -c 0,1 $bmp2avi --fps 1 --in-between $3 --threads 1 $in/$2.txt $out/a.avi" \
    "floor: write equal output" "dd if=/dev/zero of=$out/z.bin bs=1M count=$4 iflag=count_bytes status=none"
}
fadeCase "3 fade, 1000 x 640x480 x 2" small-fade 2 "$smallFadeBytes"
fadeCase "3 fade, 4 x 3840x2160 x 4" uhd-fade 4 "$uhdFadeBytes"

# A slideshow's frames: held images between fades, on every thread count.
holds="-q --fps 25 --hold 1 --fade 0.5 -o $out/a.avi"
measure "3 hold and fade, 12 x 1080p" "-" "floor: write equal output" \
  "bmp2avi --threads 1" "$bmp2avi $holds --threads 1 $in/fade-?.bmp $in/fade-1?.bmp" \
  "bmp2avi (default)" "$bmp2avi $holds $in/fade-?.bmp $in/fade-1?.bmp" \
  "bmp2avi (default) on cores 0 1" "taskset -c 0,1 $bmp2avi $holds $in/fade-?.bmp $in/fade-1?.bmp" \
  "bmp2avi --threads 1 on cores 0 1" "taskset -c 0,1 $bmp2avi $holds --threads 1 $in/fade-?.bmp $in/fade-1?.bmp" \
  "floor: write equal output" "dd if=/dev/zero of=$out/z.bin bs=1M count=$holdBytes iflag=count_bytes status=none"

measure "4 scan, no pictures" "grep -c" "floor: cat > /dev/null" \
  "extractppt --to-end" "$extractppt --to-end $in/no-pictures.bin $out/p > /dev/null" \
  "grep -c" "grep -c -F JFIF $in/no-pictures.bin > /dev/null || true" \
  "floor: cat > /dev/null" "cat $in/no-pictures.bin > /dev/null"

# addForemost COMMANDS INPUT: foremost on INPUT joins the named array of
# commands and becomes $peer where it is installed; $peer is "-" without it.
addForemost() {
  local -n commands=$1
  peer="-"
  command -v foremost >/dev/null || return 0
  commands+=("foremost -t jpg" "rm -rf $out/fm; foremost -Q -t jpg -i $2 -o $out/fm")
  peer="foremost -t jpg"
}

# The same 256 MiB with the default mode beside foremost, where it is installed.
extractors=("extractppt --to-end" "$extractppt --to-end $in/pictures.bin $out/p > /dev/null"
  "extractppt" "$extractppt -q -y $in/pictures.bin $out/d- > /dev/null"
  "floor: tail -c +N each" "$tails")
addForemost extractors "$in/pictures.bin"
measure "5 extract, 16 pictures" "$peer" "floor: tail -c +N each" "${extractors[@]}"

measure "6 extract into tmpfs, 16" "-" "floor: tail -c +N each" \
  "extractppt --to-end" "$extractppt --to-end $in/small-pictures.bin $shm/p > /dev/null" \
  "floor: tail -c +N each" "$shmTails"

# A slideshow of 20 photos of 4000 x 3000 into full HD, fitted and panned
# and zoomed: the pan and zoom resamples every frame, the fit each photo once,
# so its "x peer" is the pan and zoom's cost against the fit's. JPEG at
# quality 90 where cjpeg is there, a third of them turned by Exif
# Orientation 6 where exiftool is, as a phone's photos often are; and the BMPs.
# photoCase LABEL LIST: the fit, the pan and zoom on every thread count.
photoCase() {
  local slideshow="--size 1920x1080 --hold 1 --fade 0.5 --fps 25 $2 - > /dev/null 2>&1"
  measure "$1" "bmp2avi --fit" "-" \
    "bmp2avi --fit" "$bmp2avi --fit $slideshow" \
    "bmp2avi --pan-zoom" "$bmp2avi --pan-zoom $slideshow" \
    "bmp2avi --pan-zoom --threads 1" "$bmp2avi --pan-zoom --threads 1 $slideshow" \
    "bmp2avi --pan-zoom --threads 6" "$bmp2avi --pan-zoom --threads 6 $slideshow" \
    "bmp2avi --pan-zoom on cores 0 1" "taskset -c 0,1 $bmp2avi --pan-zoom $slideshow"
}
photoList=$in/photos.txt
if command -v cjpeg >/dev/null && wanted "7 photos"; then
  photoList=$in/photos-jpeg.txt
  : >"$photoList"
  for k in $(seq 0 19); do
    cjpeg -quality 90 "$in/photos-$((k % 4)).bmp" >"$in/photo-$k.jpg"
    if ((k % 3 == 0)) && command -v exiftool >/dev/null; then
      exiftool -q -overwrite_original -Orientation#=6 "$in/photo-$k.jpg"
    fi
    echo "$in/photo-$k.jpg" >>"$photoList"
  done
  photoCase "7 photos, 20 x 4000x3000" "$photoList"
fi
photoCase "7 photos, 20 BMP 4000x3000" "$in/photos.txt"
slideshow="--size 1920x1080 --hold 1 --fade 0.5 --fps 25 $photoList - > /dev/null 2>&1"
# ffmpeg doing the same job: each photo turned as its Exif says (ffmpeg's
# autorotate), scaled into the frame and padded, held 1 s between xfades
# of 13 frames (bmp2avi's 0.5 s at 25 fps), the same 747 raw frames out.
# Two ways: each photo decoded once and its fitted frame repeated by the
# loop filter (the peer), and as people write it, each photo an input
# looped by the demuxer (-loop 1), which decodes and fits it every frame.
ffPhotos="ffmpeg -nostdin -loglevel error -y"
ffLooped=$ffPhotos
fitted="scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,format=gbrp"
chain=""
loopedChain=""
k=0
while read -r photo; do
  frames=51 # a fade in, the hold and a fade out: 13 + 25 + 13
  ((k == 0 || k == 19)) && frames=38
  ffPhotos+=" -framerate 25 -i $photo"
  ffLooped+=" -loop 1 -framerate 25 -t $(awk -v n="$frames" 'BEGIN { print n / 25 }') -i $photo"
  chain+="[$k:v]$fitted,loop=loop=$((frames - 1)):size=1,setpts=N/25/TB[p$k];"
  loopedChain+="[$k:v]$fitted[p$k];"
  k=$((k + 1))
done <"$photoList"
previous=p0
for k in $(seq 1 19); do
  fade="[$previous][p$k]xfade=duration=0.52:offset=$(awk -v k="$k" 'BEGIN { print 1 + (k - 1) * 1.52 }')[x$k];"
  chain+=$fade
  loopedChain+=$fade
  previous=x$k
done
rawOut=" -map [$previous] -c:v rawvideo -pix_fmt bgr24 -f avi -"
ffPhotos+=" -filter_complex '${chain%;}'$rawOut"
ffLooped+=" -filter_complex '${loopedChain%;}'$rawOut"
measure "7 photos, same vs ffmpeg" "ffmpeg scale pad xfade" "-" \
  "bmp2avi --fit" "$bmp2avi --fit $slideshow" \
  "bmp2avi --fit --threads 1" "$bmp2avi --fit --threads 1 $slideshow" \
  "bmp2avi --fit on cores 0 1" "taskset -c 0,1 $bmp2avi --fit $slideshow" \
  "ffmpeg scale pad xfade" "$ffPhotos > /dev/null" \
  "ffmpeg on cores 0 1" "taskset -c 0,1 $ffPhotos > /dev/null" \
  "ffmpeg -loop 1 inputs" "$ffLooped > /dev/null"
# The default mode on a disk image: 4 GiB, mostly holes, 16 real photos
# (ffmpeg's test pattern, 1920x1080) each after a MiB of random bytes, beside
# reading it and beside foremost where it is installed. Each tool's photos
# are checked to be the 16, byte for byte.
if wanted "8 carve"; then
  carve=$work/carve
  mkdir "$carve"
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=1 -frames:v 16 -q:v 3 "$carve/photo-%02d.jpg"
  truncate -s 4G "$in/disk.img"
  for n in $(seq 1 16); do
    at=$(((n - 1) * 256 + RANDOM % 200))
    head -c 1048576 /dev/urandom | dd of="$in/disk.img" bs=1M seek="$at" conv=notrunc status=none
    dd if="$carve/photo-$(printf %02d "$n").jpg" of="$in/disk.img" bs=1M seek="$((at + 1))" conv=notrunc status=none
  done
  sha256sum "$carve"/photo-*.jpg | cut -d' ' -f1 | sort >"$carve/expected"
  found() { sha256sum "$@" | cut -d' ' -f1 | sort -u | cmp -s - "$carve/expected" && echo "16 of 16" || echo "NOT the 16"; }
  "$extractppt" -q -y "$in/disk.img" "$out/d-" >/dev/null
  echo "extractppt on the disk image: $(found "$out"/d-*.jpg)" >&2
  rm -rf "$out"/*
  carvers=("extractppt" "$extractppt -q -y $in/disk.img $out/d- > /dev/null"
    "cat | extractppt -" "cat $in/disk.img | $extractppt -q -y - $out/d- > /dev/null"
    "floor: cat > /dev/null" "cat $in/disk.img > /dev/null"
    "floor: cat | cat > /dev/null" "cat $in/disk.img | cat > /dev/null")
  addForemost carvers "$in/disk.img"
  if [[ $peer != - ]]; then
    foremost -Q -t jpg -i "$in/disk.img" -o "$out/fm"
    echo "foremost on the disk image: $(found "$out"/fm/jpg/*.jpg)" >&2
    rm -rf "$out/fm"
  fi
  measure "8 carve 4 GiB, 16 photos" "$peer" "floor: cat > /dev/null" "${carvers[@]}"
fi

peak() {
  rm -rf "$out"/*
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ { printf "%.1f MiB", $NF / 1024 }'
}

# One run of a job too large to repeat: wall time and peak memory.
once() {
  rm -rf "$out"/*
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '
    /Elapsed/ { n = split($NF, t, ":"); s = t[n] + 60 * t[n - 1] + (n > 2 ? 3600 * t[1] : 0) }
    /Maximum resident/ { m = $NF / 1024 }
    END { printf "%.2f s, %.1f MiB", s, m }'
  rm -rf "$out"/*
}

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $runs runs after 1 warm-up"
printf "%-26s %-34s %9s %8s %8s\n" "case" "command" "median s" "x peer" "x floor"
cat "$table"
echo "peer: ffmpeg (cases 1-3), grep -c (case 4), foremost (cases 5 and 8), bmp2avi --fit (case 7: x peer is --pan-zoom's time over --fit's)"
echo
echo "threads: each case on one thread and on the default threads (ratio above 1: the default is slower)"
printf "%-26s %-34s %9s %9s %8s\n" "case" "command" "1 thread" "default" "ratio"
cat "$threadTable"
if wanted "1 plain, peak memory"; then
  echo "peak memory: plain $(peak "$bmp2avi" "$in/plain.txt" "$out/a.avi"), cross-fade $(peak "$bmp2avi" --fps 1 --in-between 10 --threads 1 "$in/fade.txt" "$out/a.avi") (one thread), $(peak "$bmp2avi" --fps 1 --in-between 10 "$in/fade.txt" "$out/a.avi") (default threads)"
fi
photoShow=(--size 1920x1080 --hold 1 --fade 0.5 --fps 25 "$photoList" -)
if wanted "7 photos, peak memory"; then
  echo "peak memory, 20 photos: $(peak "$bmp2avi" --fit "${photoShow[@]}") fitted, $(peak "$bmp2avi" --pan-zoom "${photoShow[@]}") panned and zoomed, ffmpeg $(peak sh -c "$ffPhotos"), ffmpeg -loop 1 inputs $(peak sh -c "$ffLooped")"
  echo "frames, 20 photos: bmp2avi $("$bmp2avi" --fit "${photoShow[@]}" 2>&1 >/dev/null | sed -n 's/.*: \([0-9]*\) frames, .*/\1/p'), ffmpeg $(sh -c "$ffPhotos" | ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 -)"
  echo "ffmpeg (case 7): $ffPhotos"
  echo "ffmpeg -loop 1 inputs (case 7): $ffLooped"
fi
if wanted "8 carve, peak memory"; then
  echo "peak memory, carving the 4 GiB disk image: $(peak "$extractppt" -q -y "$in/disk.img" "$out/d-"), through a pipe $(peak sh -c "cat $in/disk.img | $extractppt -q -y - $out/d-")"
fi
# Past 2048 MiB: 890 full-HD frames in OpenDML segments, about 5.2 GiB.
if wanted "OpenDML slideshow"; then
  echo "OpenDML slideshow, 5 images, --hold 5.5 --fade 2 (5.2 GiB): $(once "$bmp2avi" -q --fps 25 --hold 5.5 --fade 2 -o "$out/show.avi" "$in"/fade-[0-4].bmp)"
fi
