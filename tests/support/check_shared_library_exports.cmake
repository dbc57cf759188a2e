# Checks the dynamic symbol table of libOrvanta.so: it defines exactly the
# names that include/orvanta.h declares and Orvanta.def lists, plain C names
# (no C++ mangling), and nothing else - no internal symbol leaks out; and it
# imports none of the C runtime's elementary functions (sin, exp, ...): the
# library computes its own.
#
# cmake -DNM=<nm> -DLIBRARY=<libOrvanta.so> -DHEADER=<orvanta.h>
#       -DDEF_FILE=<Orvanta.def> -P check_shared_library_exports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/export_names.cmake)

foreach(variable NM LIBRARY HEADER DEF_FILE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_shared_library_exports.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE table ERROR_VARIABLE table_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIBRARY} failed (${status}): ${table_errors}")
endif()

# One "<address> <type> <name>[@[@]<version>]" line per defined dynamic symbol.
string(REPLACE ";" "\\;" table "${table}")
string(REPLACE "\n" ";" table_lines "${table}")
set(library_names "")
foreach(line IN LISTS table_lines)
  if(line MATCHES "^[0-9A-Fa-f]*[ \t]+[A-Za-z?][ \t]+([^ \t@]+)")
    list(APPEND library_names "${CMAKE_MATCH_1}")
  endif()
endforeach()

execute_process(COMMAND "${NM}" -D --undefined-only "${LIBRARY}"
                OUTPUT_VARIABLE undefined ERROR_VARIABLE undefined_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D --undefined-only ${LIBRARY} failed (${status}): ${undefined_errors}")
endif()
# One "<type> <name>[@<version>]" line per undefined dynamic symbol.
string(REPLACE "\n" ";" undefined_lines "${undefined}")
set(imported_names "")
foreach(line IN LISTS undefined_lines)
  if(line MATCHES "^[ \t]*[A-Za-z][ \t]+([^ \t@]+)")
    list(APPEND imported_names "${CMAKE_MATCH_1}")
  endif()
endforeach()

orvanta_header_exports("${HEADER}" header_names)
orvanta_def_exports("${DEF_FILE}" def_names)

set(errors "")
if(NOT header_names)
  list(APPEND errors "no export declarations found in ${HEADER}")
endif()
foreach(name IN LISTS library_names)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name MATCHES "^_Z")
    list(APPEND errors "not a plain C name in the symbol table: ${name}")
  endif()
endforeach()
if(NOT imported_names)
  list(APPEND errors "no undefined dynamic symbols found in ${LIBRARY} (nm -D --undefined-only)")
endif()
orvanta_runtime_elementary_imports("${LIBRARY}" imported_names errors)
orvanta_compare_names("include/orvanta.h" header_names "Orvanta.def" def_names errors)
orvanta_compare_names("include/orvanta.h" header_names "the dynamic symbol table of ${LIBRARY}" library_names
                      errors)

list(LENGTH header_names header_count)
list(LENGTH library_names library_count)
message(STATUS "${header_count} exports declared, ${library_count} dynamic symbols defined")
if(errors)
  list(JOIN errors "\n  " error_text)
  message(FATAL_ERROR "Dynamic symbols of ${LIBRARY}:\n  ${error_text}")
endif()
