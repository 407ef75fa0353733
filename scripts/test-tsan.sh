#!/usr/bin/env bash
# The stop and record tests under ThreadSanitizer, in build-tsan (not part of CI: the build and the runs take far
# longer than the plain ones). Arguments go to the test program (another --gtest_filter, --gtest_repeat=10, ...);
# each process's reports are written to build-tsan/tsan/<name>.<pid>.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORI_TSAN=ON -DVELNORI_TESTS=ON -DVELNORI_BENCH=OFF
cmake --build build-tsan -j "${JOBS:-4}" --target velnori-printer test_agent
mkdir -p build-tsan/tsan
# The tests start the agent with QProcess, which forks from a test process that has threads.
export TSAN_OPTIONS="log_path=$PWD/build-tsan/tsan/report halt_on_error=0 exitcode=0 die_after_fork=0 suppressions=$PWD/tests/tsan.supp"
export QT_QPA_PLATFORM=offscreen
cd build-tsan
env -u LC_ALL LANG=pt_BR.UTF-8 tests/test_agent \
  --gtest_filter='UmRegistroPorComando.*:VarreduraDeParadas.*:Encerramento*:*EncerramentoNaPorta*:*PortaQueFalha*:BordasDoEncerramento.*' "$@"
