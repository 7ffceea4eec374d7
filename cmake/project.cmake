# Helpers shared by every layer's CMakeLists.txt.

# Program and shell code holds its Slovak texts as CP1250 bytes: sources are
# UTF-8, the compiler re-encodes every narrow literal. The clang trees (the
# thread-safety analysis, the fuzz targets) keep UTF-8: clang cannot.
function(use_program_charset target)
  if(NOT THREAD_SAFETY_ANALYSIS AND NOT BUILD_FUZZERS)
    target_compile_options(${target} PRIVATE -fexec-charset=CP1250)
  endif()
endfunction()

# add_unit_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [CP1250] [OWN_MAIN] [TIMEOUT seconds]
#               [LABELS label...])
# One GoogleTest executable named after its file, every test case registered
# with CTest. Widgets run offscreen, in-process.
# Only with BUILD_TESTING on: a layer keeps its tests inside if(BUILD_TESTING).
function(add_unit_test name)
  if(NOT BUILD_TESTING)
    message(FATAL_ERROR "add_unit_test(${name}) with BUILD_TESTING off: "
                        "call it inside if(BUILD_TESTING)")
  endif()
  cmake_parse_arguments(T "CP1250;OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(T_CP1250)
    use_program_charset(${name})
  endif()
  if(WINDOWS_BUILD)
    # A console program needing no DLL beyond the system's, run under wine
    # by the Linux tree, which registers it (tests/CMakeLists.txt).
    target_link_options(${name} PRIVATE -static)
    return()
  endif()
  # The sanitizers' options travel in the program (one environment variable
  # is all a discovered test can be given).
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.cpp TARGET_DIRECTORY ${name}
    PROPERTIES COMPILE_DEFINITIONS SANITIZER_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/cmake/tsan.supp")
  # The test cases are listed when CTest runs, not after each build: building
  # never starts a test program.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               LABELS "${T_LABELS}"
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Links project_options (warnings, sanitizers) to every target that compiles
# or links code, in dir and below, whoever added it: the helpers' targets,
# the tools that run during the build (rc) and the test support libraries.
function(link_project_options dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE project_options)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    link_project_options(${subdir})
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/windows_program.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dialog_program.cmake)
