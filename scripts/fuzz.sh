#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, ASan and UBSan) and runs each for
# SECONDS (default 60), starting from the seed corpus in fuzz/corpus/<target>. Inputs found on
# the way are kept in the build folder, not in the repository. A target that finds a crash or
# a broken invariant stops and leaves its input (crash-*) in the build folder; the script then
# exits non-zero.
#   scripts/fuzz.sh [SECONDS] [TARGET ...]     e.g. scripts/fuzz.sh 600 languagefile
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(inifile udl languagefile filterfile unicodelike csvimport reporttemplate reportexpression
                                 releasemanifest ziparchive)

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=${CXX_FUZZ:-clang++} -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

failed=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  echo "== fuzz_$t for ${seconds}s, load average at the start: $(cut -d" " -f1-3 /proc/loadavg)"
  if ! (cd "$build" && ./fuzz_"$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 "$work" "$root/fuzz/corpus/$t" 2>"$build/fuzz_$t.log"); then
    echo "fuzz_$t FAILED, see $build/fuzz_$t.log"
    failed=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ +DONE' "$build/fuzz_$t.log" || true
  echo "corpus: $(ls "$work" | wc -l) inputs; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
done
exit $failed
