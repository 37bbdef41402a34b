#!/bin/sh
# The video recipe of the README and of memberlist-capture's manual page,
# pasted into a fresh shell: the two must agree, it must run as written, and
# the video must come out 4:3 and as long as the README says.
# Usage: video_recipe.sh README MANPAGE BINDIR
set -eu
readme=$1 page=$2 bindir=$(cd "$3" && pwd)
work=$(mktemp -d /tmp/memberlist-recipe-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The first indented block after the README's heading.
awk '/^## Recording the intro as a video/ { on = 1; next }
     on && /^    / { sub(/^    /, ""); print; seen = 1; next }
     on && seen { exit }' "$readme" >"$work/readme.sh"
# The block between .nf and .fi of the page's examples, with roff escapes undone.
awk '/^\.SH EXAMPLES/ { on = 1; next }
     on && /^\.nf/ { inside = 1; next }
     on && /^\.fi/ { exit }
     inside && !/^\.R[SE]/ { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print }' "$page" >"$work/page.sh"

[ -s "$work/readme.sh" ] || { echo "no recipe in $readme"; exit 1; }
if ! cmp -s "$work/readme.sh" "$work/page.sh"; then
  echo "the README's recipe and the manual page's differ:"
  diff "$work/readme.sh" "$work/page.sh" || true
  exit 1
fi

# As written, with its folder moved to one of this run's own.
sed "s|/tmp/f|$work/f|g" "$work/readme.sh" >"$work/run.sh"
(cd "$work" && env -i PATH="$bindir:/usr/bin:/bin" HOME="$work" sh -e run.sh </dev/null >"$work/log" 2>&1) || {
  cat "$work/log"
  exit 1
}

got=$(ffprobe -v error -select_streams v:0 -of default=noprint_wrappers=1 \
  -show_entries stream=width,height,sample_aspect_ratio,display_aspect_ratio:format=duration "$work/intro.mp4")
echo "$got"
echo "$got" | grep -qx 'sample_aspect_ratio=1:1' || { echo "pixels are not square"; exit 1; }
echo "$got" | grep -qx 'display_aspect_ratio=4:3' || { echo "not 4:3"; exit 1; }
said=$(sed -n 's/.*This gives a video of \([0-9.]*\) seconds.*/\1/p' "$readme")
[ -n "$said" ] || { echo "the README names no length"; exit 1; }
echo "$got" | grep -q "^duration=$said" || { echo "the video is not $said seconds long"; exit 1; }
