# The 64-bit Windows build (64-bit Office): Orvanta.dll and the whole test
# suite cross-built with mingw-w64 in build/windows-x64, the tests run under
# 64-bit Wine.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$ORVANTA_ROOT/scripts/windows.sh"
windows_test 64
