# Installation: the shared library, its header, a CMake package
# (find_package(Orvanta) gives the imported target Orvanta::Orvanta), a
# pkg-config file, orvanta.pc, and the licence text in the documentation
# folder (share/doc/Orvanta/LICENSE). Both package files locate the installed
# tree relative to themselves, so `cmake --install --prefix DIR` and DESTDIR
# installs work without reconfiguring. Their versions are PROJECT_VERSION, the
# one version of the library, its Python package and its VBA module.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVANTA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvanta CACHE STRING
    "Where the CMake package files go, relative to the prefix")
set(ORVANTA_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig CACHE STRING
    "Where orvanta.pc goes, relative to the prefix")

install(TARGETS Orvanta EXPORT OrvantaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/orvanta.h ${PROJECT_SOURCE_DIR}/include/orvanta_defaults.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The licence of the library (the root LICENSE file), named by both package
# files.
set(ORVANTA_LICENSE MIT)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT OrvantaTargets NAMESPACE Orvanta:: FILE OrvantaTargets.cmake
  DESTINATION ${ORVANTA_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvantaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvantaConfig.cmake
  INSTALL_DESTINATION ${ORVANTA_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_DOCDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvantaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvantaConfig.cmake ${PROJECT_BINARY_DIR}/OrvantaConfigVersion.cmake
  DESTINATION ${ORVANTA_INSTALL_CMAKEDIR})

# orvanta.pc names the prefix as a path from its own folder (${pcfiledir});
# folders given as absolute paths stay absolute.
file(RELATIVE_PATH ORVANTA_PC_TO_PREFIX /prefix/${ORVANTA_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" ORVANTA_PC_TO_PREFIX "${ORVANTA_PC_TO_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR DOCDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(ORVANTA_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(ORVANTA_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvanta.pc.in ${PROJECT_BINARY_DIR}/orvanta.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvanta.pc DESTINATION ${ORVANTA_INSTALL_PKGCONFIGDIR})
