# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#
#   cmake -S . -B build/windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DEigen3_DIR=/usr/share/eigen3/cmake
#
# Package search is restricted to the mingw target root, so the header-only
# Eigen is named by Eigen3_DIR. The tests run under Wine (the emulator below);
# scripts/test.d/20-windows.sh prepares the Wine prefix and server for them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANTA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANTA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime (libgcc, libstdc++, winpthread) is linked into every binary,
# so Orvanta.dll imports nothing but Windows system DLLs and loads in a bare
# Excel process, and the test executables run under Wine without the runtime
# DLLs on the path.
set(orvanta_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${orvanta_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${orvanta_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${orvanta_static_runtime}")

# ctest and gtest discovery run the Windows executables through Wine.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
