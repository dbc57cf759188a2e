# The Windows cross builds, one per bitness, shared by the test stages
# (scripts/test.d/20-windows64.sh, 25-windows32.sh) and the release archive
# (scripts/package-windows.sh). Source it after lib.sh; it defines functions
# only. BITS is 64 or 32 throughout.
#
#   windows_ensure_compiler BITS  the cross compiler of that bitness
#   windows_ensure_packages BITS  the cross compiler and Wine of that bitness
#   windows_build_dir BITS        prints the build folder (build/windows-x64, -x86)
#   windows_configure BITS        configures that build (Release)
#   windows_build BITS [TARGET]   configures and builds it (all, or TARGET)
#   windows_start_wine BITS       a fresh Wine prefix of that architecture and
#                                 a persistent wineserver, stopped on exit
#   windows_test BITS             builds everything and runs the whole CTest
#                                 suite under Wine
#   windows_version               prints the project's version (x.y.z)

windows_ensure_compiler() {
  case "$1" in
    64) ensure_packages "${BUILD_PACKAGES[@]}" googletest \
          g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 ;;
    32) ensure_packages "${BUILD_PACKAGES[@]}" googletest \
          g++-mingw-w64-i686-posix binutils-mingw-w64-i686 ;;
    *) echo "windows_ensure_compiler: bitness must be 64 or 32, not '$1'" >&2; return 1 ;;
  esac
}

windows_ensure_packages() {
  windows_ensure_compiler "$1"
  case "$1" in
    64) ensure_packages wine wine64 ;;
    32) ensure_packages wine wine32:i386 ;;
  esac
}

windows_build_dir() {
  case "$1" in
    64) echo "$ORVANTA_ROOT/build/windows-x64" ;;
    32) echo "$ORVANTA_ROOT/build/windows-x86" ;;
    *) echo "windows_build_dir: bitness must be 64 or 32, not '$1'" >&2; return 1 ;;
  esac
}

windows_toolchain() {
  case "$1" in
    64) echo "$ORVANTA_ROOT/cmake/mingw-w64-x86_64.cmake" ;;
    32) echo "$ORVANTA_ROOT/cmake/mingw-w64-i686.cmake" ;;
  esac
}

windows_configure() {
  local build
  build="$(windows_build_dir "$1")"
  cmake -S "$ORVANTA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(windows_toolchain "$1")" \
    -DEigen3_DIR=/usr/share/eigen3/cmake >/dev/null
}

windows_build() {
  local bits="$1" build
  build="$(windows_build_dir "$bits")"
  windows_configure "$bits"
  if [ $# -ge 2 ]; then
    cmake --build "$build" -j "$ORVANTA_JOBS" --target "$2"
  else
    cmake --build "$build" -j "$ORVANTA_JOBS"
  fi
}

# One persistent wineserver for the whole run, so that each test process
# starts in a fraction of a second, and a fresh Wine prefix of our own, made
# before any test runs (making one takes several seconds). A prefix is made
# for one architecture and is unusable after the other Wine is installed or
# removed, so it is never reused. Wine runs without a display; the .NET and
# HTML engines are not installed into the prefix.
windows_start_wine() {
  local bits="$1" build
  build="$(windows_build_dir "$bits")"
  export WINEPREFIX="$build/wine-prefix"
  if [ "$bits" = 32 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  log "Creating the $WINEARCH Wine prefix $WINEPREFIX"
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  if ! wineboot -i >"$build/wineboot.log" 2>&1; then
    echo "wineboot could not create the $WINEARCH prefix $WINEPREFIX:" >&2
    cat "$build/wineboot.log" >&2
    return 1
  fi
}

windows_test() {
  local bits="$1" build
  build="$(windows_build_dir "$bits")"
  windows_ensure_packages "$bits"
  windows_build "$bits"
  windows_start_wine "$bits"
  ctest --test-dir "$build" --output-on-failure -j "$ORVANTA_JOBS"
}

# The one version of the project: project(Orvanta VERSION x.y.z) in the root
# CMakeLists.txt.
windows_version() {
  local version
  version="$(sed -n 's/^project(Orvanta VERSION \([0-9][0-9.]*\).*/\1/p' "$ORVANTA_ROOT/CMakeLists.txt")"
  if [ -z "$version" ]; then
    echo "No 'project(Orvanta VERSION x.y.z' line in $ORVANTA_ROOT/CMakeLists.txt" >&2
    return 1
  fi
  echo "$version"
}
