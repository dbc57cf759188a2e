# Cross build for 32-bit Windows (32-bit Office) with Debian's mingw-w64
# (g++-mingw-w64-i686-posix):
#
#   cmake -S . -B build/windows-x86 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
#     -DEigen3_DIR=/usr/share/eigen3/cmake
#
# The tests run under 32-bit Wine (a WINEARCH=win32 prefix, Debian's
# wine32:i386); scripts/windows.sh prepares it.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVANTA_MINGW_TRIPLE i686-w64-mingw32)

# Arithmetic in SSE2 registers as on x86-64: the x87 unit rounds through
# 80-bit registers and sets the quiet bit of signalling NaNs on loads, so its
# results would differ from the 64-bit DLL's. The caller (Excel's VBA) only
# guarantees the 4-byte stack alignment of the 32-bit Windows ABI, so every
# function that keeps 16-byte aligned SSE values on the stack realigns it.
#
# The heap of 32-bit Windows (msvcrt's malloc) aligns to 8 bytes only, while
# GCC assumes 16 for operator new: -faligned-new=8 makes every type aligned to
# more than 8 (Eigen::Quaterniond and the records holding it) use the aligned
# operator new, so that a std::vector of them is aligned as Eigen's SSE2 code
# requires.
set(orvanta_i686_flags "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_C_FLAGS_INIT "${orvanta_i686_flags}")
set(CMAKE_CXX_FLAGS_INIT "${orvanta_i686_flags} -faligned-new=8")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
