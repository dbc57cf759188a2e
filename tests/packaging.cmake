# Packaging, Linux only: an installed copy of the library in a temporary
# prefix serves an outside project through find_package(Orvanta) and through
# pkg-config. The outside project is compiled and linked with this build's C
# and linker flags, so that it also runs against a sanitized library.
if(NOT WIN32)
  # Without pkg-config the test fails and says so (scripts/lib.sh installs
  # pkgconf); configuring does not.
  find_program(ORVANTA_PKG_CONFIG NAMES pkg-config pkgconf)
  add_test(NAME packaging_installed_consumer
           COMMAND ${CMAKE_COMMAND}
                   -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DCONSUMER_DIR=${CMAKE_CURRENT_SOURCE_DIR}/packaging/consumer
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/packaging
                   -DC_COMPILER=${CMAKE_C_COMPILER}
                   "-DC_FLAGS=${CMAKE_C_FLAGS}"
                   "-DLINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
                   -DPKG_CONFIG=${ORVANTA_PKG_CONFIG}
                   -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                   -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check_installed_package.cmake)
endif()
