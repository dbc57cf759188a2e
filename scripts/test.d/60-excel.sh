#!/usr/bin/env bash
# The VBA module's worksheet functions, run from the cells of a headless
# LibreOffice Calc in its VBA-compatibility mode, with the library calls
# served by the libOrvanta.so of the native build; their results are compared
# with the C library's (tests/excel). The swap check also runs on the
# recordings of ../shared/data (skipped when absent) and on the simulated
# recording that orvanta-demo writes. A private soffice profile in
# build/excel; the soffice started here is stopped here.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}" python3 libreoffice-calc-nogui python3-uno \
  libreoffice-script-provider-python

build="$ORVANTA_ROOT/build/native"
# Up to date after the native stage; built here when the stage runs alone.
cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$ORVANTA_JOBS" --target Orvanta orvanta_demo >/dev/null

work="$ORVANTA_ROOT/build/excel"
rm -rf "$work"
mkdir -p "$work"
stop_soffice() {
  local group
  group="$(cat "$work/soffice.pgid" 2>/dev/null || true)"
  if [ -n "$group" ] && kill -0 -- "-$group" 2>/dev/null; then
    kill -- "-$group" 2>/dev/null || true
  fi
}
trap stop_soffice EXIT

log "VBA worksheet functions in LibreOffice Calc against $build/src/libOrvanta.so"
# Debian's python3, the one python3-uno belongs to.
LIBORVANTA="$build/src/libOrvanta.so" ORVANTA_TEST_WORK="$work" \
  ORVANTA_DEMO="$build/examples/demo/orvanta-demo" \
  timeout --kill-after=30 900 /usr/bin/python3 "$ORVANTA_ROOT/tests/excel/test_worksheet_functions.py"
