# Writes the import library of a 32-bit DLL whose __stdcall exports carry
# undecorated names: each name of DEF_FILE is looked up as _Name@n among the
# symbols that OBJECTS define, and dlltool maps _Name@n to the DLL's Name.
#
# cmake -DNM=<nm> -DDLLTOOL=<dlltool> -DDEF_FILE=<.def> -DOBJECTS=<o;...>
#       -DDLL_NAME=<Orvanta.dll> -DIMPORT_LIBRARY=<lib.dll.a> -DWORK_DIR=<dir>
#       -P stdcall_import_library.cmake
cmake_minimum_required(VERSION 3.25)

list(FILTER OBJECTS INCLUDE REGEX "\\.(o|obj)$")  # not the compiled resource
execute_process(COMMAND "${NM}" --defined-only ${OBJECTS}
                OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the objects of ${DLL_NAME} (${status}): ${nm_errors}")
endif()

file(STRINGS "${DEF_FILE}" def_lines)
set(decorated_lines "")
set(missing "")
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
    set(name "${CMAKE_MATCH_1}")
    if(symbols MATCHES "[ \t]T _${name}@([0-9]+)\n")
      string(APPEND decorated_lines "    ${name}@${CMAKE_MATCH_1}\n")
    else()
      list(APPEND missing "${name}")
    endif()
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing_text)
  message(FATAL_ERROR "No __stdcall definition (_Name@n) in the objects of ${DLL_NAME} for: ${missing_text}")
endif()

set(decorated_def "${WORK_DIR}/${DLL_NAME}.decorated.def")
file(WRITE "${decorated_def}" "LIBRARY ${DLL_NAME}\nEXPORTS\n${decorated_lines}")
set(temporary "${IMPORT_LIBRARY}.tmp")
execute_process(COMMAND "${DLLTOOL}" --dllname "${DLL_NAME}" --input-def "${decorated_def}"
                        --output-lib "${temporary}" --kill-at
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status ERROR_VARIABLE dlltool_errors)
if(NOT status EQUAL 0)
  file(REMOVE "${temporary}")
  message(FATAL_ERROR "${DLLTOOL} could not write the import library of ${DLL_NAME} (${status}): ${dlltool_errors}")
endif()
file(RENAME "${temporary}" "${IMPORT_LIBRARY}")
