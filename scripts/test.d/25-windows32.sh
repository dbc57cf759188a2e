# The 32-bit Windows build (32-bit Office): Orvanta.dll and the whole test
# suite cross-built with i686 mingw-w64 in build/windows-x86, the tests run
# under 32-bit Wine in a win32 prefix.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
source "$ORVANTA_ROOT/scripts/windows.sh"
windows_test 32
