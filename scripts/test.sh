#!/usr/bin/env bash
# Sets up, builds and runs every test (unit and host suites) under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd build
xvfb-run -a ctest --output-on-failure --parallel "$(nproc)" --timeout 600
