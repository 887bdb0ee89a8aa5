#!/usr/bin/env bash
# KDE's thumbnails of every example, through KDE's own machinery: the build
# installed into a private root (DESTDIR), the plugin found there through
# QT_PLUGIN_PATH and the MIME types through XDG_DATA_DIRS, a private HOME
# with an empty thumbnail cache (KDE Frameworks 5 or 6), KIO::PreviewJob with every installed plugin
# enabled (as Dolphin does) under the offscreen platform. At 128, 256 and
# 512 each example's cached PNG has exactly `vfkthumb --size N`'s pixels,
# and the delivered picture the same after premultiplied alpha (a QPixmap
# keeps it so); documents without a picture, damaged or hostile, get none;
# the plugin loaded as the worker loads it keeps its memory flat over
# 10,000 requests; vfkthumb doctor finds the plugin and reads the user's
# preview settings.
#   kde_thumbnails.sh LINUX_BUILD KDE_PREVIEW_JOB
set -euo pipefail
build=$(cd "$1" && pwd)
job=$2
# The private home on the examples' file system, as a user's documents and
# cache usually share one: KDE Frameworks 6 caches no thumbnail of a file on
# another file system than the cache when it cannot ask UDisks2 (seen with
# KF 6.13, the home on /tmp's tmpfs).
work=$(mktemp -d "$build/kde-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
plugin=$(find "$work/root" -path '*/kf[56]/thumbcreator/vfkthumb.so' | head -1)
[[ -n $plugin ]] || { echo "FAIL: no plugin installed under $work/root" >&2; exit 1; }
update-mime-database "$work/root/usr/share/mime" >/dev/null 2>&1
export QT_PLUGIN_PATH=${plugin%/kf[56]/thumbcreator/vfkthumb.so}
export XDG_DATA_DIRS=$work/root/usr/share:/usr/share
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
# A desktop user's cache has its thumbnail folder (KF6 caches nothing
# without it; KF5 made it itself).
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME/thumbnails"
chmod 700 "$XDG_RUNTIME_DIR"

examples=("$build"/examples/*.vfk "$build"/examples/*.vfq)
# The cache folder of each size, as the freedesktop thumbnail cache names them.
declare -A cache=([128]=normal [256]=large [512]=x-large)
for size in 128 256 512; do
  out=$work/out-$size
  mkdir -p "$out"
  refused=$(timeout 300 "$job" preview "$size" "$out" "${examples[@]}" 2>"$work/job.log") ||
    fail "size $size: the preview job failed: $(tail -5 "$work/job.log")"
  [[ -z $refused ]] || fail "size $size: refused: $refused"
  for example in "${examples[@]}"; do
    name=$(basename "$example")
    want=$work/want-$size-$name.png
    "$build/vfkthumb" --size "$size" "$example" "$want" || fail "vfkthumb $name at $size"
    uri=$(python3 -c 'import pathlib, sys, urllib.parse
print("file://" + urllib.parse.quote(str(pathlib.Path(sys.argv[1]).resolve())))' "$example")
    cached=$XDG_CACHE_HOME/thumbnails/${cache[$size]}/$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png
    if [[ ! -f $cached ]]; then
      fail "$name at $size: not cached ($cached)"
    else
      "$job" compare "$cached" "$want" || fail "$name at $size: the cached picture"
    fi
    if [[ ! -f $out/$name.png ]]; then
      fail "$name at $size: no picture delivered"
    else
      "$job" compare --premultiplied "$out/$name.png" "$want" ||
        fail "$name at $size: the delivered picture"
    fi
  done
done

# Documents without a thumbnail: the fault documents that have none.
none=("$build"/regressions/*.none.*)
if [[ -f ${none[0]} ]]; then
  out=$work/out-none
  mkdir -p "$out"
  refused=$(timeout 300 "$job" preview 256 "$out" "${none[@]}" 2>"$work/job.log") ||
    fail "the preview job on damaged documents failed: $(tail -5 "$work/job.log")"
  for document in "${none[@]}"; do
    [[ ! -e $out/$(basename "$document").png ]] || fail "$(basename "$document"): a thumbnail"
  done
else
  fail "no fault documents in $build/regressions"
fi

# vfkthumb doctor's KDE lines: the plugin where the worker looks, and the
# preview settings as each program reads them: Dolphin from dolphinrc, else
# kdeglobals; KDE's file dialogs from kdeglobals; the user's files before
# the system's (XDG_CONFIG_DIRS).
doctor_kde() { "$build/vfkthumb" doctor 2>&1 | grep '  KDE: ' || true; }
lines=$(doctor_kde)
[[ $lines == *"ok       KDE: the plugin $plugin is where"* ]] ||
  fail "doctor does not find the installed plugin: $lines"
user=$XDG_CONFIG_HOME
system=$work/system-config
mkdir -p "$user" "$system"
# settings FILE=PLUGINS...: only those settings files, each with its
# [PreviewSettings] Plugins (after another group, as KDE writes them).
settings() {
  rm -f "$user"/{dolphinrc,kdeglobals} "$system"/kdeglobals
  local file
  for file in "$@"; do
    printf '[General]\nX=1\n[PreviewSettings]\nPlugins=%s\n' "${file#*=}" >"${file%%=*}"
  done
}
# said WANT...: the doctor's lines hold each WANT.
said() {
  local want
  lines=$(XDG_CONFIG_DIRS=$system doctor_kde)
  for want in "$@"; do
    [[ $lines == *"$want"* ]] || fail "doctor: no \"$want\" in: $lines"
  done
}
dolphin='KDE: Dolphin: ' dialogs="KDE: KDE's file dialogs: "
settings
said "ok       ${dolphin}preview settings never saved" "ok       ${dialogs}preview settings never saved"
settings "$user/dolphinrc=imagethumbnail"
said "PROBLEM  ${dolphin}the preview settings in $user/dolphinrc leave the plugin out" \
  "ok       ${dialogs}preview settings never saved"
settings "$user/dolphinrc=imagethumbnail,vfkthumb" "$user/kdeglobals=imagethumbnail"
said "ok       ${dolphin}the preview settings in $user/dolphinrc use the plugin" \
  "PROBLEM  ${dialogs}the preview settings in $user/kdeglobals leave the plugin out"
settings "$user/kdeglobals=imagethumbnail,jpegthumbnail"
said "PROBLEM  ${dolphin}the preview settings in $user/kdeglobals leave the plugin out" \
  "PROBLEM  ${dialogs}the preview settings in $user/kdeglobals leave the plugin out"
settings "$system/kdeglobals=vfkthumb"
said "ok       ${dolphin}the preview settings in $system/kdeglobals use the plugin" \
  "ok       ${dialogs}the preview settings in $system/kdeglobals use the plugin"
settings "$user/kdeglobals=vfkthumb" "$system/kdeglobals=imagethumbnail"
said "ok       ${dolphin}the preview settings in $user/kdeglobals use the plugin" \
  "ok       ${dialogs}the preview settings in $user/kdeglobals use the plugin"
settings
# A worker of the other generation of KDE Frameworks installed too (as on
# Debian 13 with Plasma 6 and a KF5 package): that generation has no plugin.
ours=${plugin%/thumbcreator/vfkthumb.so}
ours=${ours##*/}
other=kf$((${ours#kf} == 5 ? 6 : 5))
mkdir -p "$work/other-qt/$other/kio"
: >"$work/other-qt/$other/kio/thumbnail.so"
lines=$(QT_PLUGIN_PATH=$QT_PLUGIN_PATH:$work/other-qt doctor_kde)
[[ $lines == *"ok       KDE: the plugin $plugin is where KDE's thumbnail worker"* &&
  $lines == *"PROBLEM  KDE: no vfkthumb plugin in $other/thumbcreator"*"$work/other-qt/$other/kio/thumbnail.so looks: install vfkthumb-kde built for KDE Frameworks ${other#kf}"* ]] ||
  fail "doctor, a worker of each generation: $lines"
# Without the private root, only this machine's own Qt folders are searched
# (where the plugin is not, unless installed here).
lines=$(QT_PLUGIN_PATH=$work/empty doctor_kde)
[[ $lines == *"PROBLEM  KDE: no vfkthumb plugin in kf"?"/thumbcreator"*"install vfkthumb-kde"* ||
  $lines == *"ok       KDE: the plugin /usr/"* ]] || fail "doctor, no plugin: $lines"

# A long-lived worker's memory stays flat over 10,000 requests, pictures
# and damaged documents alike, asked in turn: each example gives its picture.
report=$("$job" requests 10000 256 "${examples[@]}" "${none[@]}" 2>&1) ||
  fail "memory over 10,000 requests: $report"
echo "$report"
documents=$((${#examples[@]} + ${#none[@]}))
pictures=$((10000 / documents * ${#examples[@]} + (10000 % documents < ${#examples[@]} ?
  10000 % documents : ${#examples[@]})))
[[ $report == "10000 requests, $pictures pictures:"* ]] ||
  fail "over 10,000 requests, not the $pictures pictures of the examples: $report"

# A request above the command line's largest side (KIO's size is a hint,
# with the screen's pixel ratio in it) gets the largest picture.
report=$("$job" requests 10 6000 "${examples[0]}" 2>&1) || fail "a request at 6000: $report"
[[ $report == "10 requests, 10 pictures:"* ]] || fail "a request at 6000: $report"

# The worker loads other plugins beside ours: only Qt's plugin entry points
# are exported.
exported=$(nm -D --defined-only "$plugin" | awk '$3 !~ /^(__bss_start|_edata|_end)$/ {print $3}')
[[ $exported == $'qt_plugin_instance\nqt_plugin_query_metadata'* && $(wc -l <<<"$exported") -le 3 ]] ||
  fail "the plugin exports more than Qt's entry points: $exported"

if ((failures > 0)); then
  echo "kde_thumbnails: $failures failures" >&2
  exit 1
fi
echo "kde_thumbnails: ${#examples[@]} examples at 128, 256 and 512 as vfkthumb makes them;" \
  "${#none[@]} damaged documents without"
