# Checks the export and import tables of Orvanta.dll:
#  - the DLL exports exactly the names that include/orvanta.h declares and
#    Orvanta.def lists, undecorated (no @n suffix, no C++ mangling), nothing else;
#  - it imports no MinGW or GCC runtime DLL (libgcc_s, libstdc++,
#    libwinpthread, ...), so that it loads in a process that has none of them;
#  - it imports none of the C runtime's elementary functions (sin, exp, ...):
#    the library computes its own;
#  - it is of the expected PE format (pei-x86-64 or pei-i386: the bitness)
#    and carries no debug sections.
#
# cmake -DOBJDUMP=<objdump> -DDLL=<Orvanta.dll> -DFORMAT=<pei-...>
#       -DHEADER=<orvanta.h> -DDEF_FILE=<Orvanta.def> -P check_dll_exports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/export_names.cmake)

foreach(variable OBJDUMP DLL FORMAT HEADER DEF_FILE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_dll_exports.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p -h "${DLL}"
                OUTPUT_VARIABLE dump ERROR_VARIABLE dump_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${status}): ${dump_errors}")
endif()

# objdump -p lists the exported names after "[Ordinal/Name Pointer] Table",
# one "[ i] Name" line each, up to the next empty line; imports appear as
# "DLL Name: X" lines. -h adds the section table, one "  i .name  size ..."
# line per section; the first line names the file format.
set(file_format "")
if(dump MATCHES "file format ([^ \t\r\n]+)")
  set(file_format "${CMAKE_MATCH_1}")
endif()
set(debug_sections "")
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" dump_lines "${dump}")
set(dll_names "")
set(imported_dlls "")
set(imported_functions "")
set(in_name_table FALSE)
set(in_import_list FALSE)
foreach(line IN LISTS dump_lines)
  # Each imported DLL's functions follow its "vma:  Hint/Ord Member-Name"
  # line, one "<address> <hint> <name>" line each, up to an empty line.
  if(line MATCHES "Hint/Ord Member-Name")
    set(in_import_list TRUE)
  elseif(in_import_list AND line MATCHES "^[ \t]+[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
    list(APPEND imported_functions "${CMAKE_MATCH_1}")
  elseif(in_import_list AND line MATCHES "^[ \t]*$")
    set(in_import_list FALSE)
  endif()
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_name_table TRUE)
  elseif(in_name_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" exported)
    list(APPEND dll_names "${exported}")
  elseif(in_name_table AND line MATCHES "^[ \t]*$")
    set(in_name_table FALSE)
  endif()
  if(line MATCHES "^ +[0-9]+ (\\.debug[^ ]*|\\.zdebug[^ ]*) ")
    list(APPEND debug_sections "${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" imported)
    list(APPEND imported_dlls "${imported}")
  endif()
endforeach()

set(errors "")
orvanta_check_binary_exports("${HEADER}" "${DEF_FILE}" "the export table of Orvanta.dll" dll_names errors)
if(NOT imported_dlls)
  list(APPEND errors "no import table found in the objdump output of ${DLL}")
endif()
foreach(name IN LISTS dll_names)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    list(APPEND errors "decorated export name in the DLL: ${name}")
  endif()
endforeach()
foreach(imported IN LISTS imported_dlls)
  string(TOLOWER "${imported}" lower)
  if(lower MATCHES "^lib.*\\.dll$" OR lower MATCHES "(mingw|gcc|stdc\\+\\+|pthread)")
    list(APPEND errors "Orvanta.dll imports the runtime DLL ${imported}")
  endif()
endforeach()

if(NOT imported_functions)
  list(APPEND errors "no imported functions found in the objdump output of ${DLL}")
endif()
orvanta_runtime_elementary_imports("Orvanta.dll" imported_functions errors)

if(NOT file_format STREQUAL FORMAT)
  list(APPEND errors "file format ${file_format}, expected ${FORMAT}")
endif()
if(debug_sections)
  list(JOIN debug_sections ", " debug_text)
  list(APPEND errors "debug sections in the shipped DLL: ${debug_text}")
endif()

list(LENGTH dll_names dll_count)
list(JOIN imported_dlls ", " import_text)
message(STATUS "${FORMAT}: ${errors_HEADER_COUNT} exports declared, ${dll_count} exported; imports: ${import_text}")
if(errors)
  list(JOIN errors "\n  " error_text)
  message(FATAL_ERROR "Export table of ${DLL}:\n  ${error_text}")
endif()
