# The 32-bit DLL against the 64-bit one: tests/windows/results_dump.c calls
# all 47 exports on the same inputs under each bitness's Wine, and every
# result code and output must be the same bits, except the outputs that pass
# through an elementary function (sin, cos, asin, atan2, exp: angles,
# axis-angle, the adaptive gain, the initial attitude), which may differ by
# the few ulps the Windows tests allow against Linux.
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
import re, struct, sys

ELEMENTARY = re.compile(r"YawPitchRoll|AxisAngle|Adaptive|InitialQuaternion")
ALLOWED_ULPS = 4  # kTranscendentalUlps of tests/support/test_math.h

def load(path):
    lines = {}
    with open(path) as f:
        for line in f:
            name, result, *values = line.split()
            lines[name] = (result, [int(v, 16) for v in values])
    return lines

def ordered(bits):
    value = struct.unpack("<q", struct.pack("<Q", bits))[0]
    return value if value >= 0 else -(1 << 63) - value

wide, narrow = load(sys.argv[1]), load(sys.argv[2])
errors, compared, differing = [], 0, 0
if len(wide) != 47 or set(wide) != set(narrow):
    errors.append(f"the dumps list {len(wide)} and {len(narrow)} exports, not the same 47")
for name in sorted(set(wide) & set(narrow)):
    (r64, v64), (r32, v32) = wide[name], narrow[name]
    if r64 != r32 or len(v64) != len(v32):
        errors.append(f"{name}: result {r64} with {len(v64)} values on 64-bit, {r32} with {len(v32)} on 32-bit")
        continue
    allowed = ALLOWED_ULPS if ELEMENTARY.search(name) else 0
    distances = [abs(ordered(a) - ordered(b)) for a, b in zip(v64, v32) if a != b]
    compared += len(v64)
    differing += len(distances)
    if distances and max(distances) > allowed:
        errors.append(f"{name}: {len(distances)} of {len(v64)} values differ, by up to {max(distances)} ulps "
                      f"(allowed {allowed})")
    elif distances:
        print(f"  {name}: {len(distances)} of {len(v64)} values differ, by up to {max(distances)} ulps")
print(f"  {compared} values of {len(wide)} exports compared; {differing} differ, all within the allowance"
      if not errors else "")
for error in errors:
    print("FAIL " + error, file=sys.stderr)
sys.exit(1 if errors else 0)
PY
