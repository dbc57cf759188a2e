#!/usr/bin/env bash
# The Python binding: installs bindings/python offline into a temporary
# virtual environment (on top of Debian's numpy, scipy, pytest and Dask) and
# runs its pytest suite, the Dask batch test included, against the library of
# the native build (or the one named by ORVANTA_LIBRARY).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages python3 python3-venv python3-pip python3-setuptools python3-wheel \
  python3-numpy python3-scipy python3-pytest python3-dask python3-distributed

if [ -z "${ORVANTA_LIBRARY:-}" ]; then
  ORVANTA_LIBRARY="$ORVANTA_ROOT/build/native/src/libOrvanta.so"
  # Up to date after the native stage; built here when the stage runs alone.
  ensure_packages "${BUILD_PACKAGES[@]}"
  cmake -S "$ORVANTA_ROOT" -B "$ORVANTA_ROOT/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$ORVANTA_ROOT/build/native" -j "$ORVANTA_JOBS" --target Orvanta >/dev/null
fi
export ORVANTA_LIBRARY

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Install from a copy so that the build leaves nothing in the source tree.
cp -r "$ORVANTA_ROOT/bindings/python" "$work/source"
rm -rf "$work/source/build" "$work/source"/*.egg-info
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
python="$work/venv/bin/python"
log "Installing the orvanta package offline"
PIP_DISABLE_PIP_VERSION_CHECK=1 "$python" -m pip install --quiet --no-index --no-build-isolation \
  --no-cache-dir "$work/source"
installed="$("$python" -c 'import orvanta; print(orvanta.__file__)')"
case "$installed" in
  "$work/venv/"*) ;;
  *) echo "orvanta was imported from $installed, not from the installed package" >&2; exit 1 ;;
esac
"$work/venv/bin/orvanta-batch" --help >/dev/null

log "Python tests of $installed against $ORVANTA_LIBRARY"
# Run from outside the source tree, so that the installed package is tested.
cd "$work"
"$python" -m pytest -q -p no:cacheprovider "$ORVANTA_ROOT/bindings/python/tests"
