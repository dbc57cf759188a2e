# Installs the build tree BUILD_DIR into a fresh prefix under WORK_DIR, then
# builds and runs the consumer project in CONSUMER_DIR against it twice: with
# find_package(Orvanta), and by hand with the flags of pkg-config orvanta.
#   cmake -DBUILD_DIR=... -DCONSUMER_DIR=... -DWORK_DIR=... -DC_COMPILER=...
#         -DC_FLAGS=... -DLINKER_FLAGS=... -DPKG_CONFIG=... -DLIBDIR=lib
#         -DINCLUDEDIR=include -P check_installed_package.cmake
# C_FLAGS and LINKER_FLAGS are the library build's own (sanitizers, say).
# LIBDIR and INCLUDEDIR are the build's install folders, relative to the prefix.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${code}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config was not found; install it (Debian: pkgconf) and configure again")
endif()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(expected ${INCLUDEDIR}/orvanta.h ${INCLUDEDIR}/orvanta_defaults.h ${LIBDIR}/cmake/Orvanta/OrvantaConfig.cmake ${LIBDIR}/pkgconfig/orvanta.pc)
  if(NOT EXISTS ${prefix}/${expected})
    message(FATAL_ERROR "the install lacks ${expected}")
  endif()
endforeach()
file(GLOB libraries ${prefix}/${LIBDIR}/libOrvanta.so*)
if(NOT libraries)
  message(FATAL_ERROR "the install lacks ${LIBDIR}/libOrvanta.so")
endif()

# find_package(Orvanta) in an outside project.
set(consumer_build ${WORK_DIR}/consumer-build)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${consumer_build})
run(${consumer_build}/consumer)
message(STATUS "find_package: ${run_output}")

# pkg-config orvanta, compiled and linked by hand.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags orvanta)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
run(${PKG_CONFIG} --libs orvanta)
separate_arguments(libs UNIX_COMMAND "${run_output}")
run(${PKG_CONFIG} --variable=libdir orvanta)
string(STRIP "${run_output}" libdir)
separate_arguments(build_c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(build_linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
run(${C_COMPILER} -std=c99 -Wall -Werror ${build_c_flags} ${cflags} ${CONSUMER_DIR}/consumer.c
    -o ${WORK_DIR}/consumer-pc ${build_linker_flags} ${libs} -lm -Wl,-rpath,${libdir})
run(${WORK_DIR}/consumer-pc)
message(STATUS "pkg-config: ${run_output}")
