# The C interface from C: the ABI test (a C99 program calling the exports
# through the public header), and the header compiled on its own as C99 and
# as C++ with the project's warnings as errors.
add_executable(abi_test_c ${CMAKE_CURRENT_SOURCE_DIR}/interface/abi_test.c)
set_target_properties(abi_test_c PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_link_libraries(abi_test_c PRIVATE Orvanta orvanta_build_flags)
add_test(NAME abi_test_c COMMAND abi_test_c)

# Each check compiles include/orvanta.h as the only file of a translation
# unit, so the header must also stand on its own (its own includes).
if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(orvanta_header ${PROJECT_SOURCE_DIR}/include/orvanta.h)
  set(orvanta_header_warnings -Wall -Wextra -Wpedantic -Werror)
  add_test(NAME public_header_compiles_as_c99
           COMMAND ${CMAKE_C_COMPILER} -std=c99 ${orvanta_header_warnings} -fsyntax-only -x c ${orvanta_header})
  foreach(standard 11 20)
    add_test(NAME public_header_compiles_as_cxx${standard}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++${standard} ${orvanta_header_warnings} -fsyntax-only -x c++
                     ${orvanta_header})
  endforeach()
endif()
