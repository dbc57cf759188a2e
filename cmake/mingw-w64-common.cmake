# Shared part of the mingw-w64 cross toolchains (mingw-w64-x86_64.cmake,
# mingw-w64-i686.cmake); they set ORVANTA_MINGW_TRIPLE and the processor and
# include this file.
set(CMAKE_SYSTEM_NAME Windows)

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
