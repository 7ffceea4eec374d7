# add_resource_script(target script.rc [INCLUDE_DIRS dir...] [DEFINES NAME[=value]...])
#
# Compiles the resource script with platform/posix_qt/tools/rc at build time and adds the
# generated C++ file, which registers the script's ResModule, to target. The
# script's folder, platform/posix_qt/include and platform/classlib/include (for
# afxres.h) are searched for what it includes;
# rc's depfile makes every included header, icon and manifest a dependency.
#
# The module registers itself from a static initialiser that nothing else
# references, so target must be an executable (or an object or shared
# library): a static library would let the linker drop it.
function(add_resource_script target script)
  cmake_parse_arguments(RES "" "" "INCLUDE_DIRS;DEFINES" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "add_resource_script(${target} ${script}): ${target} is a static "
                        "library, whose linker would drop the module's registration; add the "
                        "script to the executable instead")
  endif()
  set(platform_include ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../platform/posix_qt/include)
  cmake_path(ABSOLUTE_PATH platform_include NORMALIZE)
  set(classlib_include ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../platform/classlib/include)
  cmake_path(ABSOLUTE_PATH classlib_include NORMALIZE)
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
             NORMALIZE OUTPUT_VARIABLE script_path)
  cmake_path(GET script_path STEM name)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_rc.cpp)

  set(args)
  foreach(dir IN LISTS RES_INCLUDE_DIRS)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND args -I ${dir})
  endforeach()
  list(APPEND args -I ${platform_include} -I ${classlib_include})
  foreach(define IN LISTS RES_DEFINES)
    list(APPEND args -D ${define})
  endforeach()

  add_custom_command(
    OUTPUT ${output}
    COMMAND rc ${args} --depfile ${output}.d -o ${output} ${script_path}
    DEPENDS rc ${script_path}
    DEPFILE ${output}.d
    COMMENT "Compiling resource script ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} TARGET_DIRECTORY ${target}
                              PROPERTIES INCLUDE_DIRECTORIES ${platform_include})
endfunction()
