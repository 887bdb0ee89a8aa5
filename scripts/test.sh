#!/usr/bin/env bash
# Sets up, builds and runs every test, stage by stage:
#   linux        the release build
#   linux-asan   AddressSanitizer and UndefinedBehaviorSanitizer
#   linux-tsan   the threaded tests under ThreadSanitizer
#   fuzz         the fuzz targets for 60 s each (counted as one test)
#   packages     scripts/package.sh, then the Debian package installed, used
#                and purged in a throwaway system, and the Windows installer
#                under Wine (one test each; the installer's runs beside the
#                next stages and is counted before the windows-x86 stage)
#   debian13     the release build and its tests in a Debian 13 root (GCC
#                14, KDE Frameworks 6: scripts/debian-root.sh makes it once
#                per machine, outside the clone), then its Debian packages,
#                made and checked with lintian there, installed over the
#                Debian 12 ones, used and purged in a throwaway Debian 13
#                system (one test each)
#   linux-arm64  the arm64 cross build (aarch64-linux-gnu GCC, Debian's
#                arm64 libraries) and the linux preset's tests, threads
#                included, under qemu-aarch64 in a user namespace where
#                arm64 programs run (scripts/qemu-namespace.sh), its
#                pictures compared with the linux build's; then its Debian
#                package, made, installed, used and purged in a throwaway
#                arm64 Debian 12 system under the same emulation (one test
#                each); where arm64 programs cannot run, the stage is
#                skipped, saying why, and only built
#   windows      the x86-64 cross build under Wine
#   windows-x86  the 32-bit cross build under Wine's 32-bit half, in a Wine
#                prefix of its own: natively where this machine executes
#                32-bit programs, else under user-mode emulation in a user
#                namespace (scripts/qemu-namespace.sh; the tests that need
#                several threads are skipped there, saying why); where
#                neither works (probed once, in that order, by
#                scripts/can-run-x86.sh) the stage is skipped, saying so, and
#                only its built files are checked
#   windows-arm64  the Arm64 cross build (clang; its toolchain, built once
#                per machine by scripts/windows-arm64-toolchain.sh, and its
#                libraries) under Arm64 Wine, in an arm64 Debian 13 root
#                under user-mode emulation (scripts/arm64-wine.sh); where
#                that cannot run, the stage is skipped, saying why, and only
#                its built files are checked
#   scripts      this command itself, with the 32-bit probe made to fail
# Prints the time of each stage, every test run again and why, and ends with
# one line of totals. Exits non-zero when anything failed; a skipped test or
# stage is counted as skipped, not as passed.
#   scripts/test.sh [STAGE...]   (default: all, in the order above)
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(linux linux-asan linux-tsan fuzz packages debian13 linux-arm64 windows windows-x86
  windows-arm64 scripts)
stages=("$@")
((${#stages[@]} > 0)) || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  if [[ " ${all_stages[*]} " != *" $stage "* ]]; then
    echo "unknown stage '$stage'; the stages are: ${all_stages[*]}" >&2
    exit 2
  fi
done
wants() { [[ " ${stages[*]} " == *" $1 "* ]]; }

scripts/setup.sh

jobs=$(nproc)
passed=0
failed=0
skipped=0
retried=()
skipped_stages=()
work=$(mktemp -d)
wine_session=false
other_session=() # the runner of another Wine whose session is up
cleanup() {
  if [[ -n ${installer_pid:-} ]]; then kill "$installer_pid" 2>/dev/null || true; fi
  if $wine_session; then scripts/wine-session.sh stop; fi
  if ((${#other_session[@]} > 0)); then "${other_session[@]}" scripts/wine-session.sh stop; fi
  rm -rf "$work"
}
trap cleanup EXIT

# How 32-bit x86 programs run here: x86_runner is the command that runs
# them (empty natively), x86_reason why they cannot run at all,
# x86_wine_limit the seconds each Windows program gets there (in_x86).
x86_reason=
x86_runner=()
x86_wine_limit=
if wants windows-x86 || wants packages; then
  status=0
  native=$(scripts/can-run-x86.sh 2>&1) || status=$?
  if ((status == 0)); then
    echo "== 32-bit x86 programs run natively"
  else
    status=0
    emulated=$(scripts/qemu-namespace.sh i386 scripts/can-run-x86.sh 2>&1) || status=$?
    if ((status == 0)); then
      x86_runner=(scripts/qemu-namespace.sh i386)
      x86_wine_limit=120
      echo "== 32-bit x86 programs run under emulation (qemu-i386 in a user namespace;" \
        "natively: $native)"
    else
      x86_reason="natively: ${native:-the probe failed}; under emulation: ${emulated:-the probe failed}"
      echo "== 32-bit x86 programs cannot run here: $x86_reason"
    fi
  fi
fi
# in_x86 COMMAND...: COMMAND where 32-bit programs run, with the 32-bit
# stage's own Wine prefix. Under emulation each Windows program is stopped
# after x86_wine_limit seconds, well within CTest's limit on a test, so
# that a hang of the emulator is named as such and the test run again
# (wine.bash). The slowest program there (a test case) takes 40 s.
in_x86() {
  VFK_WINEPREFIX=$PWD/build/windows-x86/wine-prefix VFK_WINE_32BIT=1 \
    VFK_WINE_TIMEOUT=${x86_wine_limit:-${VFK_WINE_TIMEOUT:-300}} "${x86_runner[@]}" "$@"
}
# in_arm64 COMMAND...: COMMAND where Arm64 Windows programs run.
in_arm64() { scripts/arm64-wine.sh "$@"; }
# runner_of PRESET: sets `runner` to what runs the preset's programs.
runner_of() {
  runner=()
  case $1 in
    windows-x86*) if [[ -z $x86_reason ]]; then runner=(in_x86); fi ;;
    windows-arm64) runner=(in_arm64) ;;
    linux-arm64) if $linux_arm64_runs; then runner=(scripts/qemu-namespace.sh aarch64); fi ;;
    debian13) runner=(scripts/in-root.sh "$debian13_root") ;;
  esac
}

# A pattern matching exactly NAME.
exact() { printf '^%s$' "$(sed 's/[][\.*^$(){}?+|/]/\\&/g' <<<"$1")"; }

# retry PRESET NAME: runs a test that Wine's client drop or an emulator
# crash or hang failed up to twice more; succeeds when a run passes. Every retried
# test is listed at the end.
retry() {
  local preset=$1 name=$2 run outcome junit=$work/retry.xml runner
  runner_of "$preset"
  for run in 2 3; do
    echo "== $preset: $name failed with Wine's client drop or an emulator crash or hang: run $run of 3"
    rm -f "$junit"
    "${runner[@]}" ctest --preset "$preset" --output-junit "$junit" -R "$(exact "$name")" || true
    outcome=$(scripts/ctest_results.py "$junit" 2>/dev/null | awk '{print $1}')
    case $outcome in
      passed)
        retried+=("$preset: $name (passed on run $run)")
        return 0
        ;;
      dropped) ;;
      *)
        retried+=("$preset: $name (${outcome:-not run} on run $run)")
        return 1
        ;;
    esac
  done
  retried+=("$preset: $name (dropped in all 3 runs)")
  return 1
}

# run_tests PRESET [ctest options...]: runs the preset's tests and adds up
# their outcomes. Only the Windows presets run a test again, and only for
# Wine's client drop or an emulator crash or hang.
run_tests() {
  local preset=$1 status=0 junit=$work/$1.xml outcome name failing=0 stage_failed=0 runner
  shift
  runner_of "$preset"
  # where the root sees it too
  if [[ $preset == debian13 ]]; then junit=$PWD/build/debian13/results.xml; fi
  "${runner[@]}" ctest --preset "$preset" -j "$jobs" --output-junit "$junit" "$@" || status=$?
  if [[ ! -s $junit ]]; then
    echo "== $preset: CTest ran no tests (status $status; see its errors above)"
    failed=$((failed + 1))
    return
  fi
  while read -r outcome name; do
    case $outcome in
      passed) passed=$((passed + 1)) ;;
      skipped) skipped=$((skipped + 1)) ;;
      dropped)
        failing=$((failing + 1))
        if [[ $preset == windows* ]] && retry "$preset" "$name"; then
          passed=$((passed + 1))
        else
          stage_failed=$((stage_failed + 1))
        fi
        ;;
      *)
        failing=$((failing + 1))
        stage_failed=$((stage_failed + 1))
        ;;
    esac
  done < <(scripts/ctest_results.py "$junit")
  if ((status != 0 && failing == 0)); then
    echo "== $preset: CTest failed (status $status) without a failing test; see above"
    stage_failed=1
  fi
  failed=$((failed + stage_failed))
}

# build PRESET [cmake options...]: configures and builds; a failure counts
# as one failed test and the stage's tests are not run.
build() {
  local preset=$1 runner
  shift
  # The Windows builds run their example writer under Wine.
  runner_of "$preset"
  if "${runner[@]}" cmake --preset "$preset" "$@" >/dev/null &&
    "${runner[@]}" cmake --build --preset "$preset" -j "$jobs"; then
    return 0
  fi
  echo "== $preset: the build failed"
  failed=$((failed + 1))
  return 1
}

timed() {
  local stage=$1 started=$SECONDS
  shift
  echo "== $stage"
  "$@"
  echo "== $stage took $((SECONDS - started)) s"
}

preset_stage() { if build "$1"; then run_tests "$1"; fi; }

# counted COMMAND...: a command that is one test, passed or failed.
counted() {
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

fuzz_stage() { counted scripts/fuzz.sh 60; }

debian13_root=
# make_debian13_root: prints the Debian 13 root's folder, made if needed.
make_debian13_root() {
  # shellcheck disable=SC2046 # one word per package
  scripts/debian-root.sh debian13 trixie $(scripts/setup.sh --linux-packages trixie)
}
debian13_stage() {
  if ! debian13_root=$(make_debian13_root); then
    echo "== debian13: the Debian 13 root could not be made"
    failed=$((failed + 1))
    return
  fi
  build debian13 || return 0
  run_tests debian13
  local version deb_version arch
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/debian13/CMakeCache.txt)
  deb_version=$version+deb13
  arch=$(dpkg --print-architecture)
  if ! scripts/in-root.sh "$debian13_root" scripts/package.sh --debian debian13; then
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + 1))
  # The installed system's pictures are compared with this machine's own
  # build's (the Debian 13 build's programs do not run here), and it is
  # upgraded from Debian 12's package where the packages stage made it, as
  # a Debian 12 user's system is.
  local earlier
  earlier=$(find dist -name "vfkthumb_${version}+deb12_$arch.deb" | head -1)
  if cmake --preset linux >/dev/null && cmake --build --preset linux -j "$jobs" >/dev/null; then
    counted env VFK_UPGRADE_FROM="$earlier" bash tests/packaging/debian_package.sh \
      "dist/vfkthumb_${deb_version}_$arch.deb" build/linux \
      "dist/vfkthumb-kde_${deb_version}_$arch.deb"
  else
    echo "== debian13: the linux build the package test compares with failed"
    failed=$((failed + 1))
  fi
}

# wine_stage PRESET WHAT RUNNER...: builds PRESET, running what it makes,
# and runs its tests, with a Wine session kept up through RUNNER; WHAT
# names that Wine where it cannot be started.
wine_stage() {
  local preset=$1 what=$2
  shift 2
  if ! "$@" scripts/wine-session.sh start; then
    echo "== $preset: $what could not be started"
    failed=$((failed + 1))
    return
  fi
  other_session=("$@")
  if build "$preset" -DVFK_RUN_BUILT_PROGRAMS=ON; then run_tests "$preset"; fi
  "$@" scripts/wine-session.sh stop
  other_session=()
}

# skip_stage STAGE REASON: the stage cannot run here; its files are still
# built and checked without running them.
skip_stage() {
  echo "$1: skipped: $2"
  skipped_stages+=("$1 ($2)")
  if build "$1" -DVFK_RUN_BUILT_PROGRAMS=OFF; then run_tests "$1-built-files"; fi
}

# The arm64 tests compare with the linux build's pictures; then the arm64
# Debian package is made and installed, used and purged in an arm64 system
# (one test each). Where arm64 programs cannot run (probed with the arm64
# dynamic loader), the build is only made.
linux_arm64_runs=false
linux_arm64_stage() {
  local reason status=0 version
  reason=$(scripts/qemu-namespace.sh aarch64 /lib/ld-linux-aarch64.so.1 --version 2>&1 >/dev/null) ||
    status=$?
  if ((status == 0)); then
    linux_arm64_runs=true
    build linux && build linux-arm64 -DVFK_RUN_BUILT_PROGRAMS=ON || return 0
    run_tests linux-arm64
    if ! scripts/package.sh --debian linux-arm64; then
      failed=$((failed + 1))
      return
    fi
    passed=$((passed + 1))
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux-arm64/CMakeCache.txt)
    counted bash tests/packaging/debian_package.sh \
      "dist/vfkthumb_${version}+deb$(. /etc/os-release && echo "$VERSION_ID")_arm64.deb" \
      build/linux-arm64
    return
  fi
  reason="arm64 programs cannot run here: ${reason:-the emulation failed (status $status)}"
  echo "linux-arm64: skipped: $reason"
  skipped_stages+=("linux-arm64 ($reason)")
  build linux-arm64 -DVFK_RUN_BUILT_PROGRAMS=OFF || true
}

x86_stage() {
  if [[ -z $x86_reason ]]; then
    wine_stage windows-x86 "Wine's 32-bit side${x86_runner[*]:+ under emulation}" in_x86
  else
    skip_stage windows-x86 "this machine cannot execute 32-bit x86 programs"
  fi
}

arm64_stage() {
  if ! scripts/windows-arm64-toolchain.sh >/dev/null || ! scripts/windows-deps.sh aarch64; then
    echo "== windows-arm64: its toolchain or its libraries could not be built"
    failed=$((failed + 1))
    return
  fi
  local reason status=0
  reason=$(in_arm64 true 2>&1) || status=$?
  if ((status == 0)); then
    wine_stage windows-arm64 "Arm64 Wine" in_arm64
  else
    skip_stage windows-arm64 "Arm64 programs cannot run here: ${reason:-the emulation failed (status $status)}"
  fi
}

# Each package's test counts as one test. The installer that ships (its
# stub is 32-bit) is tested wherever 32-bit programs run, natively or under
# emulation; elsewhere its copy made with the 64-bit stub is.
packages_stage() {
  if ! scripts/package.sh; then
    failed=$((failed + 1))
    return
  fi
  local version installer runner=()
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/linux/CMakeCache.txt)
  installer=dist/vfkthumb-$version-setup.exe
  if [[ -n $x86_reason ]]; then
    installer=build/packaging/vfkthumb-$version-setup-amd64.exe
    echo "== packages: the installer is tested as its 64-bit-stub copy: $x86_reason"
  elif ((${#x86_runner[@]} > 0)); then
    runner=("${x86_runner[@]}")
    echo "== packages: the installer that ships is tested under emulation"
  fi
  local arch kde=() deb_version
  arch=$(dpkg --print-architecture)
  deb_version=$version+deb$(. /etc/os-release && echo "$VERSION_ID")
  if [[ -f dist/vfkthumb-kde_${deb_version}_$arch.deb ]]; then
    kde=("dist/vfkthumb-kde_${deb_version}_$arch.deb")
  fi
  counted bash tests/packaging/debian_package.sh "dist/vfkthumb_${deb_version}_$arch.deb" \
    build/linux "${kde[@]}"
  # The installer's test keeps one processor busy for minutes (under
  # emulation, about 20 installer runs of a 32-bit program under qemu): it
  # runs beside the next stages and is counted when it ends
  # (installer_result).
  "${runner[@]}" bash tests/packaging/windows_installer.sh "$installer" build/windows \
    build/linux "$version" >"$work/installer.log" 2>&1 &
  installer_pid=$!
  echo "== packages: the installer's test runs beside the next stages"
}
installer_pid=
# installer_result: waits for the installer's test, prints what it wrote
# and counts it.
installer_result() {
  [[ -n $installer_pid ]] || return 0
  local started=$SECONDS status=0
  wait "$installer_pid" || status=$?
  installer_pid=
  echo "== packages: the installer's test (waited for it $((SECONDS - started)) s):"
  cat "$work/installer.log"
  if ((status == 0)); then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

# The test command itself, run where 32-bit programs seem not to run.
scripts_stage() { counted bash tests/scripts/test_command.sh; }

# What later stages need that is made once per machine, where this machine
# has none yet, is made from the start in the background: the roots, whose
# download and unpacking leave the processors to the first stages' builds,
# and the Arm64 toolchain, at the lowest priority, so that it takes only
# what they leave. A stage's own call waits for it (the maker holds a lock)
# and, where the background one failed, makes it again, saying why.
if wants debian13; then make_debian13_root >/dev/null 2>"$work/debian13-root.log" & fi
if wants windows-arm64; then scripts/arm64-wine-root.sh >/dev/null 2>"$work/arm64-root.log" & fi
# The installer holds the Arm64 build too.
if wants windows-arm64 || wants packages; then
  nice -n 19 scripts/windows-arm64-toolchain.sh >/dev/null 2>"$work/arm64-toolchain.log" &
fi

for stage in linux linux-asan linux-tsan; do
  if wants "$stage"; then timed "$stage" preset_stage "$stage"; fi
done
if wants fuzz; then timed fuzz fuzz_stage; fi
if wants packages; then timed packages packages_stage; fi
if wants debian13; then timed debian13 debian13_stage; fi
if wants linux-arm64; then timed linux-arm64 linux_arm64_stage; fi

# The Windows programs share one Wine prefix whose server stays up for the
# whole run and is shut down however the run ends.
if wants windows; then
  if scripts/wine-session.sh start; then
    wine_session=true
  else
    echo "== Wine could not be started: the Windows stages fail"
    failed=$((failed + 1))
  fi
fi
if wants windows && $wine_session; then timed windows preset_stage windows; fi
# Before the 32-bit stage, whose programs would share the processors with
# the installer's under emulation.
installer_result
if wants windows-x86; then timed windows-x86 x86_stage; fi
if wants windows-arm64; then timed windows-arm64 arm64_stage; fi
if wants scripts; then timed scripts scripts_stage; fi

if ((${#retried[@]} > 0)); then
  echo "run again after Wine's client drop or an emulator crash or hang:"
  printf '  %s\n' "${retried[@]}"
fi
line="total: $passed passed, $failed failed, $skipped skipped"
if ((${#skipped_stages[@]} > 0)); then
  line+="; stages skipped: $(printf '%s, ' "${skipped_stages[@]}")"
  line=${line%, }
fi
echo "$line"
((failed == 0))
