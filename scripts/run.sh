#!/usr/bin/env bash
# Builds vlview and starts it; without a path it shows the built-in sample volume.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target vlview
exec build/app/vlview "$@"
