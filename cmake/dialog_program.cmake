# add_dialog_program(name SOURCES a.cpp ... LIBS lib ... RESOURCES res/name.rc)
#
# One of the project's programs: a dialog application on the stand-in's main,
# its Slovak texts in CP1250, its resources compiled in, installed to bin/ as
# the install component of the same name.
function(add_dialog_program name)
  cmake_parse_arguments(P "" "RESOURCES" "SOURCES;LIBS" ${ARGN})
  if(NOT P_SOURCES OR NOT P_RESOURCES)
    message(FATAL_ERROR "add_dialog_program(${name}) needs SOURCES and RESOURCES")
  endif()
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} platform_winmain)
  use_program_charset(${name})
  add_resource_script(${name} ${P_RESOURCES})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${name})
endfunction()
