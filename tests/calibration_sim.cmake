# The calibration tests and the export tests build their recordings with the
# simulator in sim/.
foreach(target calibration_tests exports_tests)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE orvanta_sim)
  endif()
endforeach()
