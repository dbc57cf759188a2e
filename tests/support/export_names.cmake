# Readers of the library's lists of exports, for the export-table checks
# (cmake -P scripts). Include this file; it defines functions only.
#
#   orvanta_header_exports(<header> <out-names>)
#       names of the exports that the public header declares, in header order
#   orvanta_header_signatures(<header> <out-names>)
#       the same names; for each, <NAME>_RESULT holds the result type and
#       <NAME>_PARAMETERS a list of "type|name" entries in order, the type
#       normalised to one of double, double*, int32_t, int32_t* (const is
#       dropped: it does not change how a caller passes the value)
#   orvanta_def_exports(<def-file> <out-names>)
#       names listed under EXPORTS of the module-definition file
#   orvanta_compare_names(<label-a> <names-a> <label-b> <names-b> <out-errors>)
#       appends to <out-errors> one message per name missing on either side
#       and per duplicate; names-a and names-b are variable names of lists
#   orvanta_check_binary_exports(<header> <def-file> <label> <names> <out-errors>)
#       appends to <out-errors> one message per way in which the names that a
#       built library exports (<names>, a variable name of a list, read from
#       the binary called <label>) differ from those that the header declares
#       and that the module-definition file lists, which must agree too;
#       sets <out-errors>_HEADER_COUNT to the number of declared exports
#   orvanta_runtime_elementary_imports(<label> <imported-names> <out-errors>)
#       appends to <out-errors> one message per elementary function of the C
#       runtime among the imported names (a variable name of a list): the
#       library computes its own, so that its results are the same bits on
#       every platform

# A declaration is "ORVANTA_API <result> ORVANTA_CALL <Name>(<parameters>)".
set(orvanta_ws "[ \t\r\n]")
set(orvanta_declaration_regex
    "ORVANTA_API${orvanta_ws}+([^;(]*[^ \t\r\n;(])${orvanta_ws}+ORVANTA_CALL${orvanta_ws}+([A-Za-z_][A-Za-z0-9_]*)${orvanta_ws}*\\(([^);]*)\\)")

# The header's text without comments, so that a commented-out declaration or
# an example in a comment does not count.
function(orvanta_read_code header out_code)
  file(READ "${header}" code)
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " code "${code}")
  string(REGEX REPLACE "//[^\n]*" " " code "${code}")
  set(${out_code} "${code}" PARENT_SCOPE)
endfunction()

function(orvanta_normalise_spaces text out_text)
  string(REGEX REPLACE "${orvanta_ws}+" " " text "${text}")
  string(STRIP "${text}" text)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

function(orvanta_header_signatures header out_names)
  orvanta_read_code("${header}" code)
  string(REGEX MATCHALL "${orvanta_declaration_regex}" declarations "${code}")
  set(names "")
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "${orvanta_declaration_regex}" unused "${declaration}")
    orvanta_normalise_spaces("${CMAKE_MATCH_1}" result)
    set(name "${CMAKE_MATCH_2}")
    orvanta_normalise_spaces("${CMAKE_MATCH_3}" parameter_text)
    list(APPEND names ${name})
    set(parameters "")
    if(NOT parameter_text STREQUAL "" AND NOT parameter_text STREQUAL "void")
      string(REPLACE "," ";" pieces "${parameter_text}")
      foreach(piece IN LISTS pieces)
        orvanta_normalise_spaces("${piece}" piece)
        if(piece MATCHES "^(const )?(double|int32_t) ?(\\*?) ?([A-Za-z_][A-Za-z0-9_]*)$")
          list(APPEND parameters "${CMAKE_MATCH_2}${CMAKE_MATCH_3}|${CMAKE_MATCH_4}")
        else()
          list(APPEND parameters "unsupported:${piece}|?")
        endif()
      endforeach()
    endif()
    set(${name}_RESULT "${result}" PARENT_SCOPE)
    set(${name}_PARAMETERS "${parameters}" PARENT_SCOPE)
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
endfunction()

function(orvanta_header_exports header out_names)
  orvanta_header_signatures("${header}" names)
  set(${out_names} "${names}" PARENT_SCOPE)
endfunction()

function(orvanta_def_exports def_file out_names)
  file(STRINGS "${def_file}" lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ";.*" "" line "${line}")
    if(line MATCHES "^[ \t]*EXPORTS[ \t]*$")
      set(in_exports TRUE)
    elseif(line MATCHES "^[A-Za-z]")
      set(in_exports FALSE)
    elseif(in_exports AND line MATCHES "^[ \t]+([^ \t]+)")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
endfunction()

function(orvanta_compare_names label_a names_a label_b names_b out_errors)
  set(errors ${${out_errors}})
  foreach(side a b)
    set(seen "")
    foreach(name IN LISTS ${names_${side}})
      if(name IN_LIST seen)
        list(APPEND errors "${label_${side}} lists ${name} more than once")
      endif()
      list(APPEND seen "${name}")
    endforeach()
  endforeach()
  foreach(name IN LISTS ${names_a})
    if(NOT name IN_LIST ${names_b})
      list(APPEND errors "${name}: in ${label_a}, missing from ${label_b}")
    endif()
  endforeach()
  foreach(name IN LISTS ${names_b})
    if(NOT name IN_LIST ${names_a})
      list(APPEND errors "${name}: in ${label_b}, missing from ${label_a}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES errors)
  set(${out_errors} "${errors}" PARENT_SCOPE)
endfunction()

function(orvanta_check_binary_exports header def_file label names_variable out_errors)
  set(errors ${${out_errors}})
  orvanta_header_exports("${header}" header_names)
  orvanta_def_exports("${def_file}" def_names)
  if(NOT header_names)
    list(APPEND errors "no export declarations found in ${header}")
  endif()
  if(NOT ${names_variable})
    list(APPEND errors "no exported names found in ${label}")
  endif()
  set(binary_names ${${names_variable}})
  orvanta_compare_names("include/orvanta.h" header_names "Orvanta.def" def_names errors)
  orvanta_compare_names("include/orvanta.h" header_names "${label}" binary_names errors)
  list(LENGTH header_names header_count)
  set(${out_errors} "${errors}" PARENT_SCOPE)
  set(${out_errors}_HEADER_COUNT ${header_count} PARENT_SCOPE)
endfunction()

function(orvanta_runtime_elementary_imports label names_variable errors_variable)
  set(found ${${errors_variable}})
  set(elementary sin cos tan sincos asin acos atan atan2 sinh cosh tanh asinh acosh atanh exp exp2 expm1 log log2
      log10 log1p pow cbrt hypot)
  foreach(name IN LISTS ${names_variable})
    string(REGEX REPLACE "^_+" "" bare "${name}")
    string(REGEX REPLACE "[fl]$" "" narrow "${bare}")
    if(bare IN_LIST elementary OR narrow IN_LIST elementary)
      list(APPEND found "${label} imports the C runtime's ${name}")
    endif()
  endforeach()
  set(${errors_variable} ${found} PARENT_SCOPE)
endfunction()
