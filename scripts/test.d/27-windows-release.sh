# The release archive of scripts/package-windows.sh, unpacked and checked:
# exactly its five files, each DLL of the bitness of its folder and the one
# that the Windows stages tested, the module and the licence as in the
# repository, and the install guide naming the version and each step.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$ORVANTA_ROOT/scripts/windows.sh"
ensure_packages zip unzip binutils-mingw-w64-x86-64

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bash "$ORVANTA_ROOT/scripts/package-windows.sh" "$out/release"
version="$(windows_version)"
archive="$out/release/Orvanta-$version-windows.zip"

failures=0
fail() { echo "FAIL $*" >&2; failures=$((failures + 1)); }

[ "$(ls -A "$out/release")" = "Orvanta-$version-windows.zip" ] ||
  fail "the output folder holds $(ls -A "$out/release" | tr '\n' ' '), not just Orvanta-$version-windows.zip"
unzip -tq "$archive" >/dev/null || fail "unzip -t finds $archive damaged"
expected="INSTALL.txt LICENSE Orvanta.bas x64/Orvanta.dll x86/Orvanta.dll"
listed="$(unzip -Z1 "$archive" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
[ "$listed" = "$expected" ] || fail "the archive holds '$listed', expected '$expected'"

unzip -q "$archive" -d "$out/unpacked"
cd "$out/unpacked"
for folder in x64 x86; do
  case "$folder" in
    x64) bits=64 format=pei-x86-64 ;;
    x86) bits=32 format=pei-i386 ;;
  esac
  dll="$folder/Orvanta.dll"
  [ -f "$dll" ] || { fail "$dll is missing"; continue; }
  actual="$(x86_64-w64-mingw32-objdump -f "$dll" | sed -n 's/.*file format //p')"
  [ "$actual" = "$format" ] || fail "$dll is $actual, expected $format"
  cmp -s "$dll" "$(windows_build_dir "$bits")/bin/Orvanta.dll" ||
    fail "$dll differs from the DLL of $(windows_build_dir "$bits")"
  if x86_64-w64-mingw32-objdump -h "$dll" | grep -q ' \.debug'; then fail "$dll has debug sections"; fi
done
cmp -s Orvanta.bas "$ORVANTA_ROOT/bindings/vba/Orvanta.bas" || fail "Orvanta.bas differs from bindings/vba/Orvanta.bas"
[ "$(tr -d '\r' <LICENSE)" = "$(cat "$ORVANTA_ROOT/LICENSE")" ] || fail "LICENSE differs from the repository's"
grep -q "^Orvanta $version for Microsoft Excel" INSTALL.txt || fail "INSTALL.txt does not name version $version"
if grep -q "@[A-Z]*@" INSTALL.txt; then fail "INSTALL.txt has an unreplaced placeholder"; fi
# The guide is all that a user of the archive has: each step must be in it.
for topic in "=OrvantaInfo()" "OrvantaSetLibraryFolder" "Browse" "Unblock" "Enable Content" \
             "Trusted Location" "network" "OneDrive" "Orvanta1" "Ctrl+Shift+Enter" "spill" "before the first"; do
  grep -q -i -F "$topic" INSTALL.txt || fail "INSTALL.txt does not mention '$topic'"
done
for text in LICENSE INSTALL.txt Orvanta.bas; do
  if tr -d '\r' <"$text" | cmp -s - "$text" || grep -q $'[^\r]$' "$text"; then
    fail "$text does not have Windows line ends throughout"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) of $archive failed" >&2; exit 1; }
log "Release archive $(basename "$archive") checked: $(unzip -Z1 "$archive" | tr '\n' ' ')"
