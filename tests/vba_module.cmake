# The VBA module's declarations against the public header: every export
# declared (Private, as dll<Export> with the export as its Alias), with its
# parameters in order, their passing modes and types. A text check; it runs
# in every build.
add_test(NAME vba_module_declarations
         COMMAND ${CMAKE_COMMAND}
                 -DHEADER=${PROJECT_SOURCE_DIR}/include/orvanta.h
                 -DMODULE=${PROJECT_SOURCE_DIR}/bindings/vba/Orvanta.bas
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_vba_declarations.cmake)
