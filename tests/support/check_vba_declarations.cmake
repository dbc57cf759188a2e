# Checks the VBA module bindings/vba/Orvanta.bas against include/orvanta.h:
#  - every export of the header has a "Private Declare PtrSafe Function" with
#    Lib "Orvanta.dll", and every such Declare names an export of the header;
#  - each Declare is Private, named dll<Export> with Alias "<Export>" (so that
#    it cannot clash with a procedure of the user's own modules), its
#    parameters in order
#    under the same names, each with the passing mode and type that the C type
#    calls for, and the result As Long:
#        double    -> ByVal name As Double     int32_t   -> ByVal name As Long
#        double*   -> ByRef name As Double     int32_t*  -> ByRef name As Long
#    (an array is passed ByRef as its first element);
#  - every other Declare (the Windows calls) is Private and PtrSafe;
#  - LongLong and CLngLng, which 32-bit Office does not know, appear only in
#    the 64-bit branch of #If Win64 (handles and pointers are LongPtr, which
#    both bitnesses compile);
#  - module-level declarations (Const, Declare, Type, Enum, variables) all
#    come before the first procedure, as VBA requires;
#  - the file has CRLF line ends, which the VBA editor's import needs.
# VBA compares identifiers without regard to case, and so does this check.
#
# cmake -DHEADER=<orvanta.h> -DMODULE=<Orvanta.bas> -P check_vba_declarations.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/export_names.cmake)

foreach(variable HEADER MODULE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_vba_declarations.cmake needs -D${variable}=...")
  endif()
endforeach()

set(errors "")

# file(READ) drops carriage returns, so the line ends are checked on the bytes.
file(READ "${MODULE}" bytes HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
string(REPLACE "0d 0a " "" bytes " ${bytes}")
if(bytes MATCHES " (0a|0d) ")
  list(APPEND errors "${MODULE} has line ends other than CRLF")
endif()

file(READ "${MODULE}" text)

# One logical line per list element: continuations joined, comment lines
# dropped. Characters that CMake lists treat specially are masked first.
string(REPLACE "\r" "" text "${text}")
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REGEX REPLACE "[ \t]+_[ \t]*\n" " " text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(vba_names "")
set(in_procedures FALSE)
set(in_win64 FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^#If Win64 Then")
    set(in_win64 TRUE)
  elseif(line MATCHES "^#(Else|ElseIf|End If)")
    set(in_win64 FALSE)
  elseif(NOT in_win64)
    # The code of the line without a trailing comment (a ' after the last quote).
    string(REGEX REPLACE "'[^\"]*$" "" code "${line}")
    if(code MATCHES "(^|[^A-Za-z0-9_])(LongLong|CLngLng)([^A-Za-z0-9_]|$)")
      list(APPEND errors "a 64-bit-only type outside #If Win64, which 32-bit Office cannot compile (use LongPtr): ${line}")
    endif()
  endif()
  # Unindented lines are module level: after the first procedure only
  # procedures, comments and conditional compilation may follow.
  if(line MATCHES "^((Public|Private|Friend) )?(Static )?(Function|Sub|Property) ")
    set(in_procedures TRUE)
  elseif(in_procedures AND line MATCHES "^((Public|Private|Global) )?(Const|Declare|Type|Enum|Dim) |^(Public|Private|Global) [A-Za-z_][A-Za-z0-9_]* As ")
    list(APPEND errors "a module-level declaration after the first procedure: ${line}")
  endif()
  orvanta_normalise_spaces("${line}" line)
  if(line MATCHES "^'" OR line MATCHES "^Rem " OR NOT line MATCHES "(^| )Declare ")
    continue()
  endif()
  string(TOLOWER "${line}" lower)
  if(NOT lower MATCHES "lib \"[^\"]*orvanta")
    # Another DLL, such as the kernel32 loader: PtrSafe, so that it compiles
    # in 64-bit Office, and private to the module.
    if(NOT line MATCHES "^Private Declare PtrSafe (Function|Sub) ")
      list(APPEND errors "not a Private Declare PtrSafe: ${line}")
    endif()
    continue()
  endif()
  if(NOT line MATCHES "^((Public|Private) )?Declare PtrSafe Function ([A-Za-z_][A-Za-z0-9_]*) Lib \"([^\"]*)\" (Alias \"([^\"]*)\" )?\\(([^()]*)\\) As ([A-Za-z]+)$")
    list(APPEND errors "not a Declare PtrSafe Function ... Lib \"Orvanta.dll\" (...) As <type>: ${line}")
    continue()
  endif()
  set(scope "${CMAKE_MATCH_2}")
  set(vba_name "${CMAKE_MATCH_3}")
  set(lib "${CMAKE_MATCH_4}")
  set(name "${CMAKE_MATCH_6}")
  set(parameter_text "${CMAKE_MATCH_7}")
  set(vba_result "${CMAKE_MATCH_8}")
  if(name STREQUAL "")
    list(APPEND errors "${vba_name}: declared without Alias \"<export>\"")
    set(name "${vba_name}")
  elseif(NOT vba_name STREQUAL "dll${name}")
    list(APPEND errors "${name}: declared as ${vba_name}, expected dll${name}")
  endif()
  if(NOT scope STREQUAL "Private")
    list(APPEND errors "${name}: the Declare must be Private")
  endif()
  if(NOT lib STREQUAL "Orvanta.dll")
    list(APPEND errors "${name}: Lib \"${lib}\" instead of Lib \"Orvanta.dll\"")
  endif()
  if(NOT vba_result STREQUAL "Long")
    list(APPEND errors "${name}: returns As ${vba_result} instead of As Long")
  endif()
  set(parameters "")
  orvanta_normalise_spaces("${parameter_text}" parameter_text)
  if(NOT parameter_text STREQUAL "")
    string(REPLACE "," ";" pieces "${parameter_text}")
    set(position 0)
    foreach(piece IN LISTS pieces)
      math(EXPR position "${position} + 1")
      orvanta_normalise_spaces("${piece}" piece)
      if(piece MATCHES "^(ByVal|ByRef) ([A-Za-z_][A-Za-z0-9_]*) As ([A-Za-z]+)$")
        list(APPEND parameters "${CMAKE_MATCH_1} ${CMAKE_MATCH_3}|${CMAKE_MATCH_2}")
      else()
        list(APPEND errors "${name}, parameter ${position}: cannot read \"${piece}\" (write ByVal or ByRef, the name, As and the type)")
        list(APPEND parameters "unparsed|?")
      endif()
    endforeach()
  endif()
  list(APPEND vba_names "${name}")
  set(vba_${name}_parameters "${parameters}")
endforeach()

orvanta_header_signatures("${HEADER}" header_names)
if(NOT header_names)
  list(APPEND errors "no export declarations found in ${HEADER}")
endif()
orvanta_compare_names("include/orvanta.h" header_names "Orvanta.bas" vba_names errors)

# The VBA form of each C parameter type.
set(vba_form_double "ByVal Double")
set(vba_form_double* "ByRef Double")
set(vba_form_int32_t "ByVal Long")
set(vba_form_int32_t* "ByRef Long")

foreach(name IN LISTS header_names)
  if(NOT name IN_LIST vba_names)
    continue()
  endif()
  if(NOT "${${name}_RESULT}" STREQUAL "int32_t")
    list(APPEND errors "${name}: the header's result type ${${name}_RESULT} has no VBA form here")
  endif()
  set(c_parameters ${${name}_PARAMETERS})
  set(vba_parameters ${vba_${name}_parameters})
  list(LENGTH c_parameters c_count)
  list(LENGTH vba_parameters vba_count)
  if(NOT c_count EQUAL vba_count)
    list(APPEND errors "${name}: ${vba_count} parameters declared, the header has ${c_count}")
    continue()
  endif()
  if(c_count EQUAL 0)
    continue()
  endif()
  math(EXPR last "${c_count} - 1")
  foreach(i RANGE ${last})
    list(GET c_parameters ${i} c_parameter)
    list(GET vba_parameters ${i} vba_parameter)
    string(REPLACE "|" ";" c_parts "${c_parameter}")
    string(REPLACE "|" ";" vba_parts "${vba_parameter}")
    list(GET c_parts 0 c_type)
    list(GET c_parts 1 c_name)
    list(GET vba_parts 0 vba_form)
    list(GET vba_parts 1 vba_name)
    math(EXPR position "${i} + 1")
    if(vba_form STREQUAL "unparsed")
      continue()
    endif()
    if(NOT DEFINED vba_form_${c_type})
      list(APPEND errors "${name}, parameter ${position} (${c_name}): C type ${c_type} has no VBA form here")
      continue()
    endif()
    string(TOLOWER "${c_name}" c_lower)
    string(TOLOWER "${vba_name}" vba_lower)
    if(NOT c_lower STREQUAL vba_lower)
      list(APPEND errors "${name}, parameter ${position}: declared as ${vba_name}, the header has ${c_name}")
    endif()
    if(NOT vba_form STREQUAL "${vba_form_${c_type}}")
      list(APPEND errors "${name}, parameter ${position} (${c_name}): ${vba_form}, expected ${vba_form_${c_type}} for ${c_type}")
    endif()
  endforeach()
endforeach()

list(LENGTH header_names header_count)
list(LENGTH vba_names vba_count)
message(STATUS "${header_count} exports in the header, ${vba_count} declared in the VBA module")
if(errors)
  list(JOIN errors "\n  " error_text)
  message(FATAL_ERROR "VBA declarations in ${MODULE}:\n  ${error_text}")
endif()
