#!/usr/bin/env bash
# Installs what is missing, builds Release into build/release and starts the program.
set -euo pipefail
source "$(dirname "$0")/env.sh"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$jobs"
exec "$root/build/release/bin/Corvanta" "$@"
