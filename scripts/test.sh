#!/usr/bin/env bash
# Installs everything, starts the test services, builds and runs every test: once plain, once under
# AddressSanitizer + UndefinedBehaviorSanitizer, with a bounded fuzzing run between the two.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/test-services.sh
bash scripts/zpl-renderer.sh build/zpl-renderer

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The tests and benchmarks are asked for by name: scripts/run.sh configures the same folder without them, and a
# cached OFF would leave this run with no test to run.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORI_TESTS=ON -DVELNORI_BENCH=ON
cmake --build build -j "$jobs"
# The plain run in the users' regional settings (pt_BR.UTF-8: decimal comma, dd/mm/yyyy), the sanitizer run below in
# C.UTF-8, so output that must not depend on the machine is checked in both; tests that need a locale set their own.
(cd build && env -u LC_ALL -u LC_NUMERIC -u LC_TIME LANG=pt_BR.UTF-8 ctest --output-on-failure --no-tests=error -j "$jobs")

run_fuzz() {
  local log=$1; shift
  if ASAN_OPTIONS=detect_leaks=0 "$@" >"$log" 2>&1; then
    echo "fuzz: $(basename "$1"): $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1)"
  else
    tail -n 60 "$log"; echo "fuzz: $(basename "$1") found a failure (log: $log)"; exit 1
  fi
}

# Fuzzing, before the sanitizer test run: every target built with clang (libFuzzer) in its own build folder, then
# bounded runs. Seeds are small documents (a few KB, so thousands of inputs run each second) and each text target
# has a dictionary of its syntax (tag names, entities, attribute forms; form separators and escapes), so mutations
# reach deep instead of breaking the first tag. Each run's output goes to its log; a finding stops the script with
# the log's end.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELNORI_FUZZ=ON -DVELNORI_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target fuzz
fuzz_seeds() { local d; d=$(mktemp -d); cp "tests/fuzz/seeds/$1"/* "$d"/; echo "$d"; }

corpus=$(fuzz_seeds nfe_load)
run_fuzz build-fuzz/fuzz_nfe_load.log build-fuzz/tests/fuzz/fuzz_nfe_load -max_total_time=60 -max_len=16384 \
  -rss_limit_mb=4096 -timeout=20 -dict=tests/fuzz/dicts/nfe_xml.dict "$corpus"
rm -rf "$corpus"

corpus=$(fuzz_seeds http_form)
run_fuzz build-fuzz/fuzz_http_form.log build-fuzz/tests/fuzz/fuzz_http_form -max_total_time=20 -max_len=4096 \
  -rss_limit_mb=4096 -timeout=20 -dict=tests/fuzz/dicts/http_form.dict "$corpus"
rm -rf "$corpus"

# The command server's request reading: the first bytes of an input split the rest into reads, and every split
# must read the same requests as one read.
corpus=$(fuzz_seeds http_request)
run_fuzz build-fuzz/fuzz_http_request.log build-fuzz/tests/fuzz/fuzz_http_request -max_total_time=30 -max_len=4096 \
  -rss_limit_mb=4096 -timeout=20 -dict=tests/fuzz/dicts/http_request.dict "$corpus"
rm -rf "$corpus"

# The dynamic label job, seeded with one layout per label language, printing to a scratch file port.
corpus=$(fuzz_seeds etiqueta_dinamica)
run_fuzz build-fuzz/fuzz_etiqueta_dinamica.log build-fuzz/tests/fuzz/fuzz_etiqueta_dinamica -max_total_time=30 \
  -max_len=8192 -rss_limit_mb=4096 -timeout=20 "$corpus"
rm -rf "$corpus"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELNORI_SANITIZE=ON -DVELNORI_BENCH=OFF
cmake --build build-asan -j "$jobs"
# The leak checker's own thread-stopping tracer crashes ("Tracer caught signal 11") on a bogus dynamic TLS
# block of a library loaded at run time (seen with this glibc and compiler); which test hits it depends only
# on how the test program is laid out. Not tracking dynamic TLS blocks avoids that; the suite stays leak-clean.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Last, so the run ends with the test summary.
(cd build-asan && env -u LC_ALL -u LC_NUMERIC -u LC_TIME LANG=C.UTF-8 ctest --output-on-failure --no-tests=error -j "$jobs")

