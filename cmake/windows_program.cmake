# add_windows_program(name SOURCES a.cpp ... LIBS lib ... RESOURCES res/name.rc)
#
# One of the programs in the Windows build: name.exe, a 32-bit GUI program
# (WinMain, no console) linked statically, so it needs no DLL beyond the
# system's, with its resource script compiled in by windres and installed at
# the top of the zip (the install component of the same name).
#
# The scripts are stored as UTF-8 and say #pragma code_page(1250): windres
# reads the bytes in the code page the script names, so it is given a CP1250
# copy (iconv) and turns every text into the same CP1250 text the programs
# hold. The copy is searched for in the script's own folder first, for its
# header, icon and manifest, then for the class library's afxres.h.
function(add_windows_program name)
  cmake_parse_arguments(W "" "RESOURCES" "SOURCES;LIBS" ${ARGN})
  cmake_path(ABSOLUTE_PATH W_RESOURCES BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(GET W_RESOURCES PARENT_PATH res_dir)
  cmake_path(GET W_RESOURCES STEM stem)
  set(afxres_dir ${PROJECT_SOURCE_DIR}/platform/classlib/include)
  set(cp1250 ${CMAKE_CURRENT_BINARY_DIR}/${stem}.cp1250.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${stem}.res.o)
  file(GLOB res_files CONFIGURE_DEPENDS ${res_dir}/*)

  add_custom_command(
    OUTPUT ${cp1250}
    COMMAND iconv -f UTF-8 -t CP1250 -o ${cp1250} ${W_RESOURCES}
    DEPENDS ${W_RESOURCES}
    COMMENT "Converting ${stem}.rc to code page 1250"
    VERBATIM)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} --codepage=1250 -I ${res_dir} -I ${afxres_dir}
            -O coff -i ${cp1250} -o ${object}
    DEPENDS ${cp1250} ${res_files} ${afxres_dir}/afxres.h
    COMMENT "Compiling resource script ${stem}.rc"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)

  add_executable(${name} WIN32 ${W_SOURCES} ${object})
  target_link_libraries(${name} PRIVATE ${W_LIBS} platform_winmain)
  target_link_options(${name} PRIVATE -static)
  use_program_charset(${name})
  install(TARGETS ${name} RUNTIME DESTINATION . COMPONENT ${name})
endfunction()
