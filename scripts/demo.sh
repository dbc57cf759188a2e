#!/usr/bin/env bash
# Builds the library and lists its exports.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build="$ORVANTA_ROOT/build/native"
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS" --target Orvanta
log "Exports of $build/src/libOrvanta.so"
nm -D --defined-only "$build/src/libOrvanta.so" | awk '{print $3}' | sort
