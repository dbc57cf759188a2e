# The fuzz target's export table (fuzz/export_table.cpp) against the public
# header: one entry per declared export, in header order, whose ordinal is
# its position there (inputs select exports by ordinal). And the reach of its
# inputs (fuzz/input_encoding.h) against the block length of the series
# exports (kSeriesBlockSamples, somewhere in src/): counts of more than two
# blocks, and alias shifts of more than a block of quaternions, so that the
# carry from block to block and the overlap tests are fuzzed.
#   cmake -DHEADER=<orvanta.h> -DTABLE=<export_table.cpp> -DENCODING=<input_encoding.h>
#         -DSOURCES=<src folder> -P check_fuzz_table.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/export_names.cmake)

orvanta_header_exports("${HEADER}" header_names)
file(READ "${TABLE}" table_code)
string(REGEX MATCHALL "ORVANTA_FUZZ_EXPORT\\([ \t\r\n]*[0-9]+,[ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*" entries "${table_code}")

set(errors "")
set(table_names "")
set(position 0)
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\([ \t\r\n]*([0-9]+),[ \t\r\n]*([A-Za-z_][A-Za-z0-9_]*)" unused "${entry}")
  set(ordinal "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  list(APPEND table_names "${name}")
  math(EXPR position "${position} + 1")
  list(LENGTH header_names declared)
  if(position GREATER declared)
    list(APPEND errors "fuzz table entry ${position}, ${name}, has no export at that position in the header")
    continue()
  endif()
  math(EXPR index "${position} - 1")
  list(GET header_names ${index} expected)
  if(NOT name STREQUAL expected)
    list(APPEND errors "fuzz table entry ${position} is ${name}, but the header declares ${expected} there")
  endif()
  if(NOT ordinal EQUAL position)
    list(APPEND errors "fuzz table entry ${name} has ordinal ${ordinal}, its position is ${position}")
  endif()
endforeach()
orvanta_compare_names("the header" header_names "the fuzz table" table_names errors)

# The value of `constexpr ... name = <integer>;` in `text`, or empty.
function(orvanta_constant text name result)
  string(REGEX MATCH "constexpr[^;=]*[ \t]${name}[ \t]*=[ \t]*([0-9]+)[ \t]*;" unused "${text}")
  set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

file(READ "${ENCODING}" encoding_code)
orvanta_constant("${encoding_code}" kMaxCount max_count)
orvanta_constant("${encoding_code}" kMaxAliasShift max_shift)
file(GLOB_RECURSE library_headers "${SOURCES}/*.h")
set(block "")
foreach(library_header IN LISTS library_headers)
  file(READ "${library_header}" header_code)
  orvanta_constant("${header_code}" kSeriesBlockSamples found)
  if(found)
    set(block "${found}")
  endif()
endforeach()
if(NOT max_count OR NOT max_shift)
  list(APPEND errors "kMaxCount or kMaxAliasShift not found in ${ENCODING}")
elseif(NOT block)
  list(APPEND errors "the series block length kSeriesBlockSamples not found in the headers of ${SOURCES}")
else()
  math(EXPR two_blocks "2 * ${block}")
  math(EXPR quaternion_block "4 * ${block}")
  if(NOT max_count GREATER two_blocks)
    list(APPEND errors "the fuzz inputs' largest count ${max_count} does not pass two blocks of ${block} samples")
  endif()
  if(NOT max_shift GREATER quaternion_block)
    list(APPEND errors "the fuzz inputs' largest alias shift ${max_shift} does not pass a block of quaternions "
                       "(${quaternion_block} doubles)")
  endif()
endif()

if(errors)
  list(JOIN errors "\n  " message)
  message(FATAL_ERROR "The fuzz target does not match the library:\n  ${message}")
endif()
list(LENGTH table_names covered)
message(STATUS "The fuzz table covers all ${covered} exports in header order; its inputs reach ${max_count} "
               "samples and shifts of ${max_shift} doubles (blocks of ${block} samples)")
