#!/usr/bin/env bash
# The release archive for Excel users: builds Orvanta.dll for 64-bit and
# 32-bit Windows (build/windows-x64, build/windows-x86) and writes
#
#   <output folder>/Orvanta-<version>-windows.zip
#     x64/Orvanta.dll, x86/Orvanta.dll, Orvanta.bas, LICENSE, INSTALL.txt
#
# The output folder is the first argument, build/release by default. The
# archive is written under a temporary name and renamed, so an existing
# archive is replaced only by a complete one. Text files get Windows line
# ends (the module has them already).
#
#   bash scripts/package-windows.sh [output folder]
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$ORVANTA_ROOT/scripts/windows.sh"

output_dir="${1:-$ORVANTA_ROOT/build/release}"
ensure_packages zip
windows_ensure_compiler 64
windows_ensure_compiler 32
version="$(windows_version)"

for bits in 64 32; do
  log "Building the $bits-bit Orvanta.dll"
  windows_build "$bits" Orvanta
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
content="$work/content"
mkdir -p "$content/x64" "$content/x86"
cp "$(windows_build_dir 64)/bin/Orvanta.dll" "$content/x64/Orvanta.dll"
cp "$(windows_build_dir 32)/bin/Orvanta.dll" "$content/x86/Orvanta.dll"
cp "$ORVANTA_ROOT/bindings/vba/Orvanta.bas" "$content/Orvanta.bas"
sed 's/\r*$/\r/' "$ORVANTA_ROOT/LICENSE" >"$content/LICENSE"
sed -e "s/@VERSION@/$version/g" -e 's/\r*$/\r/' "$ORVANTA_ROOT/bindings/vba/INSTALL.txt" >"$content/INSTALL.txt"

mkdir -p "$output_dir"
archive="$output_dir/Orvanta-$version-windows.zip"
temporary="$output_dir/.Orvanta-$version-windows.zip.$$"
rm -f "$temporary"
# -D: no folder entries; -X: no Unix owners and times beyond the zip's own.
if ! (cd "$content" && zip -q -D -X -9 "$temporary" \
        x64/Orvanta.dll x86/Orvanta.dll Orvanta.bas LICENSE INSTALL.txt); then
  rm -f "$temporary"
  echo "zip could not write $temporary" >&2
  exit 1
fi
mv -f "$temporary" "$archive"
log "Wrote $archive"
