# Linux build: the dynamic symbol table of libOrvanta.so, read with nm,
# against the public header and the .def file (both read afresh at test
# time, so new exports need no change here).
if(NOT WIN32)
  if(CMAKE_NM)
    set(orvanta_nm "${CMAKE_NM}")
  else()
    find_program(ORVANTA_NM NAMES nm REQUIRED)
    set(orvanta_nm "${ORVANTA_NM}")
  endif()
  add_test(NAME shared_library_symbol_table
           COMMAND ${CMAKE_COMMAND}
                   -DNM=${orvanta_nm}
                   -DLIBRARY=$<TARGET_FILE:Orvanta>
                   -DHEADER=${PROJECT_SOURCE_DIR}/include/orvanta.h
                   -DDEF_FILE=${PROJECT_SOURCE_DIR}/src/interface/Orvanta.def
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_shared_library_exports.cmake)
endif()
