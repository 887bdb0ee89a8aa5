#!/usr/bin/env bash
# A build for another processor (linux-arm64) against this machine's own
# (the linux preset): the example documents its writers made, and every
# picture its vfkthumb makes of them and of the documents that once broke a
# loader (the fault documents), byte for byte the same: PNG and BMP at
# sizes 16, 96, 255, 256 and 1024, the preview pane's picture, a batch on
# four threads; the same exit status and messages for the fault documents.
#   same_as_native.sh BUILD NATIVE_BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
native=$2
if [[ ! -x $native/vfkthumb || ! -d $native/examples || ! -d $native/regressions ]]; then
  echo "same_as_native: needs the linux preset built first ($native/vfkthumb, its examples" \
    "and regressions)" >&2
  exit 1
fi
native=$(cd "$native" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

examples=("$native"/examples/*)
for example in "${examples[@]}"; do
  cmp -s "$example" "$build/examples/${example##*/}" ||
    fail "the example ${example##*/} differs from this machine's"
done

# run WHICH NAME ARGS...: vfkthumb of the build WHICH (build, native), its
# status and messages into $work/WHICH/NAME.log; its outputs name
# $work/WHICH/ through @.
run() {
  local which=$1 name=$2 program status=0
  shift 2
  program=$build/vfkthumb
  [[ $which == native ]] && program=$native/vfkthumb
  mkdir -p "$work/$which"
  "$program" "${@//@/$work/$which/}" >"$work/$which/$name.log" 2>&1 || status=$?
  # the messages name the outputs
  sed -i "s|$work/$which/|@|g" "$work/$which/$name.log"
  echo "status $status" >>"$work/$which/$name.log"
}

documents=("${examples[@]}" "$native"/regressions/*)
for document in "${documents[@]}"; do
  name=${document##*/}
  for which in build native; do
    for size in 16 96 255 256 1024; do
      run "$which" "$name.$size.png" --size "$size" "$document" "@$name.$size.png"
      run "$which" "$name.$size.bmp" --size "$size" "$document" "@$name.$size.bmp"
    done
    run "$which" "$name.box.png" --box 640x480 --background 203040 "$document" "@$name.box.png"
  done
done
for which in build native; do
  run "$which" batch --jobs 4 --output-dir @batch "${examples[@]}"
done
# every output and message, and no file more or less
diff -rq "$work/native" "$work/build" >&2 || fail "the outputs differ from this machine's"

if ((failures > 0)); then
  echo "same_as_native: $failures failures" >&2
  exit 1
fi
echo "same_as_native: ${#documents[@]} documents, the same pictures as this machine's"
