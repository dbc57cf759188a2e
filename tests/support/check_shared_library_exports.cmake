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

# The names of the dynamic symbols that `nm -D <option>` lists, one line
# each, the name the first group of line_regex.
function(dynamic_symbols option line_regex out_names)
  execute_process(COMMAND "${NM}" -D ${option} "${LIBRARY}"
                  OUTPUT_VARIABLE table ERROR_VARIABLE table_errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} -D ${option} ${LIBRARY} failed (${status}): ${table_errors}")
  endif()
  string(REPLACE ";" "\\;" table "${table}")
  string(REPLACE "\n" ";" table_lines "${table}")
  set(names "")
  foreach(line IN LISTS table_lines)
    if(line MATCHES "${line_regex}")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
endfunction()

# "<address> <type> <name>[@[@]<version>]" per defined symbol,
# "<type> <name>[@<version>]" per undefined one.
dynamic_symbols(--defined-only "^[0-9A-Fa-f]*[ \t]+[A-Za-z?][ \t]+([^ \t@]+)" library_names)
dynamic_symbols(--undefined-only "^[ \t]*[A-Za-z][ \t]+([^ \t@]+)" imported_names)

set(errors "")
orvanta_check_binary_exports("${HEADER}" "${DEF_FILE}" "the dynamic symbol table of ${LIBRARY}" library_names errors)
foreach(name IN LISTS library_names)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name MATCHES "^_Z")
    list(APPEND errors "not a plain C name in the symbol table: ${name}")
  endif()
endforeach()
if(NOT imported_names)
  list(APPEND errors "no undefined dynamic symbols found in ${LIBRARY} (nm -D --undefined-only)")
endif()
orvanta_runtime_elementary_imports("${LIBRARY}" imported_names errors)

list(LENGTH library_names library_count)
message(STATUS "${errors_HEADER_COUNT} exports declared, ${library_count} dynamic symbols defined")
if(errors)
  list(JOIN errors "\n  " error_text)
  message(FATAL_ERROR "Dynamic symbols of ${LIBRARY}:\n  ${error_text}")
endif()
