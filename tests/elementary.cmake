# The vectorised-loop test of the elementary functions is compiled as the
# library's array loops are: the compiler may evaluate both sides of a
# selection and call sqrt without errno (the same bits; only the exception
# flags may differ).
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/elementary/elementary_vector_test.cpp
  TARGET_DIRECTORY elementary_tests PROPERTIES COMPILE_OPTIONS "-fno-trapping-math;-fno-math-errno")

# The accuracy of the elementary functions against MPFR, a test dependency of
# the native Linux build only (the Windows cross build has no MPFR and skips
# it). The test command runs a sample of a few seconds; the report over 10^7
# arguments per function is the same program with --samples 10000000.
if(NOT WIN32)
  find_path(MPFR_INCLUDE_DIR mpfr.h)
  find_library(MPFR_LIBRARY mpfr)
  find_library(GMP_LIBRARY gmp)
  find_package(Threads REQUIRED)
  if(MPFR_INCLUDE_DIR AND MPFR_LIBRARY AND GMP_LIBRARY)
    add_executable(elementary_accuracy elementary/elementary_accuracy.cpp)
    target_include_directories(elementary_accuracy PRIVATE ${MPFR_INCLUDE_DIR})
    target_link_libraries(elementary_accuracy PRIVATE
      orvanta_elementary ${MPFR_LIBRARY} ${GMP_LIBRARY} Threads::Threads orvanta_build_flags)
    add_test(NAME elementary_accuracy COMMAND elementary_accuracy --samples 500000 --threads 2)
  else()
    message(STATUS "MPFR not found (libmpfr-dev): the elementary_accuracy test is not built")
  endif()
endif()

# constants.h is what generate_constants.py writes: the test regenerates it and
# compares (skipped when the generator's mpmath is missing, failed then under
# CI). A host program, so the cross builds leave it to the native one.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME elementary_constants_generated
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/elementary/check_constants.py
              ${PROJECT_SOURCE_DIR}/src/elementary/generate_constants.py
              ${PROJECT_SOURCE_DIR}/src/elementary/constants.h)
    set_tests_properties(elementary_constants_generated PROPERTIES SKIP_RETURN_CODE 77)
  elseif(NOT "$ENV{CI}" STREQUAL "")
    message(FATAL_ERROR "python3 is missing, so the elementary functions' constants cannot be regenerated, "
                        "and the environment variable CI is set")
  else()
    message(STATUS "python3 not found: the test elementary_constants_generated is not built")
  endif()
endif()
