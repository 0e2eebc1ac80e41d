#!/usr/bin/env bash
# Installs what is needed, builds the programs and starts the recorder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The test suite is not built here; scripts/test.sh builds and runs it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIK_BUILD_TESTS=OFF
cmake --build build -j2 --target TovrikRecorder
exec build/recorder/TovrikRecorder "$@"
