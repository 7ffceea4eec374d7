# add_dialog_program(name APP_ID reverse.dns.Id SOURCES a.cpp ... LIBS lib ...
#                    RESOURCES res/name.rc)
#
# One of the project's programs: a dialog application on the stand-in's main,
# its Slovak texts in CP1250, its resources compiled in, installed to bin/ as
# the install component of the same name.
#
# APP_ID names the program to the desktop: its desktop entry is APP_ID.desktop
# and its icon APP_ID.png. The program's sources see it as the macro APP_ID
# (the application object passes it to SetAppID); set on the source files, so
# a test that compiles the same file sees it too.
function(add_dialog_program name)
  cmake_parse_arguments(P "" "APP_ID;RESOURCES" "SOURCES;LIBS" ${ARGN})
  if(NOT P_APP_ID OR NOT P_SOURCES OR NOT P_RESOURCES)
    message(FATAL_ERROR "add_dialog_program(${name}) needs APP_ID, SOURCES and RESOURCES")
  endif()
  set_source_files_properties(${P_SOURCES} PROPERTIES COMPILE_DEFINITIONS APP_ID="${P_APP_ID}")
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} platform_winmain)
  use_program_charset(${name})
  add_resource_script(${name} ${P_RESOURCES})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${name})
endfunction()
