# Windows build: the export and import tables of Orvanta.dll, read with the
# toolchain's objdump, against the public header and the .def file.
if(WIN32)
  if(CMAKE_OBJDUMP)
    set(orvanta_objdump "${CMAKE_OBJDUMP}")
  else()
    find_program(ORVANTA_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
    set(orvanta_objdump "${ORVANTA_OBJDUMP}")
  endif()
  add_test(NAME windows_dll_export_table
           COMMAND ${CMAKE_COMMAND}
                   -DOBJDUMP=${orvanta_objdump}
                   -DDLL=$<TARGET_FILE:Orvanta>
                   -DHEADER=${PROJECT_SOURCE_DIR}/include/orvanta.h
                   -DDEF_FILE=${PROJECT_SOURCE_DIR}/src/interface/Orvanta.def
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_dll_exports.cmake)
endif()
