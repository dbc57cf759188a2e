# Windows build: Orvanta.dll as a Windows program sees it.
#  - windows_dll_export_table: its export and import tables and its sections,
#    read with the toolchain's objdump, against the public header and the .def
#    file (exactly the 47 plain names, only system DLLs, no debug sections);
#  - windows_dll_version_resource: its version resource, read back with
#    GetFileVersionInfo, against the project's version;
#  - windows_dll_vba_calls: every export found by LoadLibrary/GetProcAddress
#    and each family called as VBA's Declare calls it.
# The stages build/windows-x64 and build/windows-x86 run them for each bitness.
if(WIN32)
  if(CMAKE_OBJDUMP)
    set(orvanta_objdump "${CMAKE_OBJDUMP}")
  else()
    find_program(ORVANTA_OBJDUMP NAMES objdump REQUIRED)
    set(orvanta_objdump "${ORVANTA_OBJDUMP}")
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(orvanta_pe_format pei-i386)
  else()
    set(orvanta_pe_format pei-x86-64)
  endif()
  add_test(NAME windows_dll_export_table
           COMMAND ${CMAKE_COMMAND}
                   -DOBJDUMP=${orvanta_objdump}
                   -DDLL=$<TARGET_FILE:Orvanta>
                   -DFORMAT=${orvanta_pe_format}
                   -DHEADER=${PROJECT_SOURCE_DIR}/include/orvanta.h
                   -DDEF_FILE=${PROJECT_SOURCE_DIR}/src/interface/Orvanta.def
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_dll_exports.cmake)

  add_executable(version_resource_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/version_resource_test.c)
  target_link_libraries(version_resource_test PRIVATE version orvanta_build_flags)
  add_test(NAME windows_dll_version_resource
           COMMAND version_resource_test $<TARGET_FILE:Orvanta> ${PROJECT_VERSION} ${PROJECT_DESCRIPTION})

  add_executable(vba_call_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/vba_call_test.c)
  target_link_libraries(vba_call_test PRIVATE Orvanta orvanta_build_flags)
  add_test(NAME windows_dll_vba_calls
           COMMAND vba_call_test $<TARGET_FILE:Orvanta> ${PROJECT_SOURCE_DIR}/src/interface/Orvanta.def)
endif()

# Not a test of its own: the bits of every export's outputs, which
# scripts/test.d/26-windows-agreement.sh compares between the two bitnesses.
if(WIN32)
  add_executable(results_dump ${CMAKE_CURRENT_SOURCE_DIR}/windows/results_dump.c)
  target_link_libraries(results_dump PRIVATE Orvanta orvanta_build_flags)
endif()
