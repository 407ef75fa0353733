#!/usr/bin/env bash
# The stop and record tests under ThreadSanitizer, in build-tsan (not part of CI: the build and the runs take far
# longer than the plain ones). Arguments go to the test program (another --gtest_filter, --gtest_repeat=10, ...);
# each process's reports are written to build-tsan/tsan/report.<pid>.
# Fails (non-zero) when a test fails or when any process of the run reported anything: the test program or an agent
# it started. The reports are counted once the tests end rather than through ThreadSanitizer's exit code, which an
# agent would hand to the test that started it (a test may check how the agent ended) instead of to this run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORI_TSAN=ON -DVELNORI_TESTS=ON -DVELNORI_BENCH=OFF
cmake --build build-tsan -j "${JOBS:-4}" --target velnori-printer test_agent
# This run's reports only.
rm -rf build-tsan/tsan
mkdir -p build-tsan/tsan
# halt_on_error=0: every report of the run is kept, not only the first. The tests start the agent with QProcess,
# which forks from a test process that has threads.
export TSAN_OPTIONS="log_path=$PWD/build-tsan/tsan/report halt_on_error=0 exitcode=0 die_after_fork=0 suppressions=$PWD/tests/tsan.supp"
export QT_QPA_PLATFORM=offscreen
# Left out: the forced end while the window's thread is held writing to a log that takes nothing (a full pipe).
# ThreadSanitizer holds a signal caught in a call it does not take for a wait, write(2) among them, until that call
# returns, so there the second signal is never handled; the plain and sanitizer runs of the suite check it.
status=0
(cd build-tsan && env -u LC_ALL LANG=pt_BR.UTF-8 tests/test_agent \
  --gtest_filter='UmRegistroPorComando.*:VarreduraDeParadas.*:Encerramento*:*EncerramentoNaPorta*:*PortaQueFalha*:BordasDoEncerramento.*-Encerramento.AForcedEndWritesTheLinesTheStopsBeginningCouldNotWrite' "$@") \
  || status=$?
shopt -s nullglob
reports=(build-tsan/tsan/report.*)
if ((${#reports[@]} > 0)); then
  echo "ThreadSanitizer: reports from ${#reports[@]} process(es), in build-tsan/tsan/:" >&2
  grep -h '^SUMMARY: ThreadSanitizer' "${reports[@]}" | sort | uniq -c | sort -rn >&2 || true
  ((status != 0)) || status=1
fi
exit "$status"
