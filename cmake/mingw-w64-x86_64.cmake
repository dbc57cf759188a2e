# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build/windows-x64 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DEigen3_DIR=/usr/share/eigen3/cmake
#
# Package search is restricted to the mingw target root, so the header-only
# Eigen is named by Eigen3_DIR. The tests run under Wine;
# scripts/windows.sh prepares the Wine prefix and server for them.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVANTA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
