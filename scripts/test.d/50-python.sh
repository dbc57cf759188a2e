#!/usr/bin/env bash
# The Python package as users get it: python3 -m build makes the source
# distribution and, from it alone, the platform wheel (its build compiles the
# library with CMake); the wheel is installed offline into a fresh virtual
# environment (on top of Debian's numpy, scipy, pytest and Dask), and the
# pytest suite, the Dask batch test included, runs against the library inside
# the installed package, without ORVANTA_LIBRARY. The batch's report is
# drawn with Debian's matplotlib (the extra orvanta[report]) and looked at in
# Debian's headless Chromium. Last, Debian's mypy checks the whole package
# with --strict.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
ensure_packages "${BUILD_PACKAGES[@]}" python3 python3-venv python3-pip python3-setuptools \
  python3-wheel python3-build python3-numpy python3-scipy python3-pytest python3-dask \
  python3-distributed python3-tqdm python3-matplotlib chromium unzip mypy
unset ORVANTA_LIBRARY
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$ORVANTA_JOBS}"
export PIP_DISABLE_PIP_VERSION_CHECK=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Build from a copy of the working tree (uncommitted changes included), so
# that the build leaves nothing in the source tree.
mkdir "$work/source"
tar -C "$ORVANTA_ROOT" --exclude=./.git --exclude='./build*' --exclude='./out' \
  --exclude='*.egg-info' --exclude=__pycache__ -cf - . | tar -C "$work/source" -xf -
log "Building the source distribution and, from it, the wheel"
/usr/bin/python3 -m build --no-isolation --outdir "$work/dist" "$work/source" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; echo "python3 -m build failed (log above)" >&2; exit 1; }

shopt -s nullglob
wheels=("$work"/dist/*.whl)
sdists=("$work"/dist/*.tar.gz)
shopt -u nullglob
if [ ${#wheels[@]} -ne 1 ] || [ ${#sdists[@]} -ne 1 ]; then
  echo "expected one wheel and one sdist in $work/dist, found: $(ls "$work/dist")" >&2
  exit 1
fi
wheel="${wheels[0]}"
case "$(basename "$wheel")" in
  *-any.whl) echo "$(basename "$wheel") is not tagged for a platform, yet it carries the library" >&2; exit 1 ;;
esac
wheel_files="$(unzip -Z1 "$wheel")"
for expected in orvanta/libOrvanta.so.1 orvanta/_version.py orvanta/py.typed \
    'orvanta-[^/]*\.dist-info/LICENSE'; do
  grep -qx "$expected" <<<"$wheel_files" ||
    { echo "$(basename "$wheel") lacks $expected" >&2; exit 1; }
done
unzip -q "$wheel" orvanta/libOrvanta.so.1 -d "$work/unpacked"
if readelf -S -W "$work/unpacked/orvanta/libOrvanta.so.1" | grep -q '\.debug'; then
  echo "the library in $(basename "$wheel") has debug sections" >&2
  exit 1
fi
echo "$(basename "$wheel"), $(basename "${sdists[0]}")"

/usr/bin/python3 -m venv --system-site-packages "$work/venv"
python="$work/venv/bin/python"
log "Installing $(basename "$wheel") offline into a fresh environment"
# With the report's extra, which Debian's matplotlib must satisfy offline.
"$python" -m pip install --quiet --no-index --no-cache-dir "$wheel[report]"
# Outside the source tree, so that only the installed package can be imported.
cd "$work"
"$python" - "$work/venv" <<'EOF'
import os, sys
import orvanta
venv = os.path.realpath(sys.argv[1])
for what, path in (("orvanta", orvanta.__file__), ("the library", orvanta.library_path())):
    if not os.path.realpath(path).startswith(venv + os.sep):
        sys.exit(f"{what} was loaded from {path}, not from the environment {venv}")
print("orvanta", orvanta.__version__, "with", orvanta.library_path())
EOF
"$work/venv/bin/orvanta-batch" --help >/dev/null
"$python" -c 'from orvanta import report; report.require_matplotlib()'
export ORVANTA_CHROMIUM="${ORVANTA_CHROMIUM:-$(command -v chromium)}"
"$ORVANTA_CHROMIUM" --version

log "Python tests of the installed package"
"$python" -m pytest -q -p no:cacheprovider "$ORVANTA_ROOT/bindings/python/tests"

log "mypy --strict over the package"
(cd "$work/source/bindings/python" && mypy --strict --cache-dir "$work/mypy-cache" -p orvanta) ||
  { echo "mypy --strict found the errors above in bindings/python/orvanta" >&2; exit 1; }
echo "mypy --strict: no errors in bindings/python/orvanta"
