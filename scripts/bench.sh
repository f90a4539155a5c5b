#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test run). Extra arguments go to
# Google Benchmark, e.g. --benchmark_filter=4X.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build/bench/quorvella_bench "$@"
