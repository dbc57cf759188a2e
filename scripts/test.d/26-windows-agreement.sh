# The 32-bit DLL against the 64-bit one: tests/windows/results_dump.c calls
# all 47 exports on the same inputs under each bitness's Wine, and every
# result code and output must be the same bits (the library computes its own
# elementary functions, so nothing depends on the C runtime of either).
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$ORVANTA_ROOT/scripts/windows.sh"
ensure_packages python3

dumps="$(mktemp -d)"
trap 'rm -rf "$dumps"' EXIT
for bits in 64 32; do
  windows_ensure_packages "$bits"
  windows_build "$bits" results_dump >/dev/null
  (
    windows_start_wine "$bits"
    wine "$(windows_build_dir "$bits")/bin/results_dump.exe" | tr -d '\r' >"$dumps/$bits.txt"
  )
done

log "Comparing the outputs of the 64-bit and the 32-bit DLL"
python3 - "$dumps/64.txt" "$dumps/32.txt" <<'PY'
import sys

def load(path):
    lines = {}
    with open(path) as f:
        for line in f:
            name, result, *values = line.split()
            lines[name] = (result, values)
    return lines

wide, narrow = load(sys.argv[1]), load(sys.argv[2])
errors, compared = [], 0
if len(wide) != 47 or set(wide) != set(narrow):
    errors.append(f"the dumps list {len(wide)} and {len(narrow)} exports, not the same 47")
for name in sorted(set(wide) & set(narrow)):
    (r64, v64), (r32, v32) = wide[name], narrow[name]
    if r64 != r32 or len(v64) != len(v32):
        errors.append(f"{name}: result {r64} with {len(v64)} values on 64-bit, {r32} with {len(v32)} on 32-bit")
        continue
    differing = [i for i, (a, b) in enumerate(zip(v64, v32)) if a != b]
    compared += len(v64)
    if differing:
        i = differing[0]
        errors.append(f"{name}: {len(differing)} of {len(v64)} values differ, the first at {i}: "
                      f"{v64[i]} on 64-bit, {v32[i]} on 32-bit")
if not errors:
    print(f"  {compared} values of {len(wide)} exports compared: the same bits")
for error in errors:
    print("FAIL " + error, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
