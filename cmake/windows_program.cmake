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
# The Windows the programs need, declared in the image: Vista (6.0). The
# toolchain's thread library, linked in statically, calls GetTickCount64,
# which older versions lack; declared, the system refuses the programs
# plainly instead of failing on a missing entry point at start.
set(WINDOWS_VERSION_OPTIONS
    LINKER:--major-os-version,6 LINKER:--minor-os-version,0
    LINKER:--major-subsystem-version,6 LINKER:--minor-subsystem-version,0)

function(add_windows_program name)
  cmake_parse_arguments(W "" "RESOURCES" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} WIN32 ${W_SOURCES})
  add_windows_resources(${name} ${W_RESOURCES})
  target_link_libraries(${name} PRIVATE ${W_LIBS} platform_winmain)
  target_link_options(${name} PRIVATE -static ${WINDOWS_VERSION_OPTIONS})
  use_program_charset(${name})
  install(TARGETS ${name} RUNTIME DESTINATION . COMPONENT ${name})
endfunction()

# add_windows_resources(target script.rc)
#
# Compiles the script with windres, as above, into an object linked into
# target (a program or a test program).
function(add_windows_resources target script)
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  cmake_path(GET script PARENT_PATH res_dir)
  cmake_path(GET script STEM stem)
  set(afxres_dir ${PROJECT_SOURCE_DIR}/platform/classlib/include)
  set(cp1250 ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}.cp1250.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}.res.o)
  file(GLOB res_files CONFIGURE_DEPENDS ${res_dir}/*)

  add_custom_command(
    OUTPUT ${cp1250}
    COMMAND iconv -f UTF-8 -t CP1250 -o ${cp1250} ${script}
    DEPENDS ${script}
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
  target_sources(${target} PRIVATE ${object})
endfunction()

# The tests' add_resource_script (cmake/resources.cmake in the Linux build)
# is windres here.
if(WINDOWS_BUILD)
  function(add_resource_script target script)
    add_windows_resources(${target} ${script})
  endfunction()
endif()
