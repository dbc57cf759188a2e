# Installation: the shared library, its header, a CMake package
# (find_package(Orvanta) gives the imported target Orvanta::Orvanta) and a
# pkg-config file, orvanta.pc. Both package files locate the installed tree
# relative to themselves, so `cmake --install --prefix DIR` and DESTDIR
# installs work without reconfiguring.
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
install(FILES ${PROJECT_SOURCE_DIR}/include/orvanta.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT OrvantaTargets NAMESPACE Orvanta:: FILE OrvantaTargets.cmake
  DESTINATION ${ORVANTA_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvantaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvantaConfig.cmake
  INSTALL_DESTINATION ${ORVANTA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvantaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvantaConfig.cmake ${PROJECT_BINARY_DIR}/OrvantaConfigVersion.cmake
  DESTINATION ${ORVANTA_INSTALL_CMAKEDIR})

# orvanta.pc names the prefix as a path from its own folder (${pcfiledir});
# folders given as absolute paths stay absolute.
file(RELATIVE_PATH ORVANTA_PC_TO_PREFIX /prefix/${ORVANTA_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" ORVANTA_PC_TO_PREFIX "${ORVANTA_PC_TO_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(ORVANTA_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(ORVANTA_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvanta.pc.in ${PROJECT_BINARY_DIR}/orvanta.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvanta.pc DESTINATION ${ORVANTA_INSTALL_PKGCONFIGDIR})
