# The Windows specifics of Orvanta.dll: its version resource, a shipped build
# without debug sections, and on 32-bit Windows the undecorated __stdcall
# export names with an import library that still resolves the decorated ones.
#
#   orvanta_windows_dll(<target> <objects>)
#
# <objects>: the objects that define the exports (those of the layers' export
# object libraries).
function(orvanta_windows_dll target objects)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(ORVANTA_FILE_DESCRIPTION "${PROJECT_DESCRIPTION} (32-bit)")
  else()
    set(ORVANTA_FILE_DESCRIPTION "${PROJECT_DESCRIPTION} (64-bit)")
  endif()
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Orvanta.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})

  # The static runtime brings its own debug information; a shipped DLL
  # carries neither that nor a symbol table.
  target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)

  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    orvanta_undecorated_stdcall_exports(${target} "${objects}")
  endif()
endfunction()

# A __stdcall function is the symbol _Name@n (n the bytes of its arguments).
# Excel's Declare and GetProcAddress look up the plain Name, so the DLL
# exports the names of the .def file with the suffixes killed. Callers that
# include the header still refer to _Name@n: the import library is made
# afterwards by dlltool from the decorated names that the objects define,
# each importing the plain name.
function(orvanta_undecorated_stdcall_exports target objects)
  foreach(tool CMAKE_DLLTOOL CMAKE_NM)
    if(NOT ${tool})
      message(FATAL_ERROR "The 32-bit Windows build needs the toolchain's binutils: ${tool} was not found")
    endif()
  endforeach()
  target_link_options(${target} PRIVATE -Wl,--kill-at,--enable-stdcall-fixup)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
            -DDEF_FILE=${orvanta_def_file}
            "-DOBJECTS=${objects}"
            -DDLL_NAME=$<TARGET_FILE_NAME:${target}>
            -DIMPORT_LIBRARY=$<TARGET_LINKER_FILE:${target}>
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/stdcall_import_library.cmake
    VERBATIM)
endfunction()
