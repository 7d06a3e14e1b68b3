#!/usr/bin/env bash
# Builds the decoders' tests and fuzz targets with AddressSanitizer and UBSan (clang, the "sanitize"
# preset, into build-asan/), runs those tests, then gives each fuzz target a short run over its seed
# corpus. Kept to the decoder libraries so that it stays a few minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "sanitize: clang++ is not installed; run scripts/install-deps.sh" >&2
  exit 1
fi
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/pivora-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
if [ ! -f build-asan/build.ninja ]; then
  cmake --preset sanitize
fi
cmake --build --preset sanitize "$@"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for lib in archive compression graphics scenegraph; do
  echo "sanitize: platform/$lib tests"
  "build-asan/src/platform/$lib/pivora_platform_${lib}_tests" --gtest_brief=1
done

# A short run each; the command for a longer run is in fuzz/CMakeLists.txt.
for target in keyed_archive lzfse images gltf job_json; do
  echo "sanitize: fuzzing $target"
  corpus="fuzz/corpus/$target"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  "build-asan/fuzz/pivora_fuzz_$target" -max_total_time=10 -rss_limit_mb=2560 -malloc_limit_mb=2048 \
    -timeout=10 -artifact_prefix=build-asan/fuzz/ -print_final_stats=1 "$work" 2>&1 | tail -n 12
  rm -rf "$work"
done
