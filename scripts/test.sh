#!/usr/bin/env bash
# Sets up, builds and runs every test (unit and host suites) under a virtual display,
# then runs the concurrency suites again in a ThreadSanitizer build, where a data race
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
(cd build && xvfb-run -a ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

# ThreadSanitizer: only the unit tests, in a build folder of their own.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVELLA_TSAN=ON \
    -DQUORVELLA_BUILD_BENCHMARKS=OFF
cmake --build build-tsan --parallel "$(nproc)" --target quorvella_unit_tests

# Some kernels randomise the address space more than ThreadSanitizer's memory layout allows;
# run without address randomisation where the system lets us switch it off.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
fi

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${no_aslr[@]}" xvfb-run -a \
    ctest --test-dir build-tsan --output-on-failure --timeout 600 \
    --tests-regex '^(ThreadSafety|StateConcurrency|EditorUndo)\.'
