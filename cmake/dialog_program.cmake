# add_dialog_program(name
#   APP_ID reverse.dns.Name   RELEASE_DATE yyyy-mm-dd
#   SOURCES a.cpp ...         LIBS lib ...
#   RESOURCES res/name.rc     ICON res/name.ico
#   DESKTOP_ENTRY name.desktop.in   METAINFO name.metainfo.xml.in
#   MAN_PAGES name.1.in name.sk.1.in ...)
#
# One of the project's programs: a dialog application on the stand-in's main,
# its Slovak texts in CP1250, its resources compiled in, and what a Linux
# desktop needs of it, all installed as the install component of the same
# name:
#
#   bin/name                                         the program
#   share/applications/APP_ID.desktop                the menu entry
#   share/icons/hicolor/NxN/apps/APP_ID.png          16, 32, 48, 64, 128 and 256
#   share/icons/hicolor/scalable/apps/APP_ID.svg     the same drawing, scalable
#   share/metainfo/APP_ID.metainfo.xml               for software centres
#   share/man/man1/name.1.gz, share/man/LANG/man1/name.1.gz
#
# APP_ID names the program to the desktop. The program's sources see it as
# the macro APP_ID (the application object passes it to SetAppID); set on the
# source files, so a test that compiles the same file sees it too.
#
# One source for each fact: the icons of 16, 32 and 48 pixels are the images
# of the ICON the resources embed; the larger ones, NAME-64.png, NAME-128.png,
# NAME-256.png and NAME.svg beside it, are the same drawing at their own
# size (tools/make_icon.py draws them all, and a test checks that they are
# what it draws); the version
# is the PRODUCTVERSION of the resources' version block. The templates see
# @APP_ID@, @PROGRAM_VERSION@ and @RELEASE_DATE@, the date of that version,
# which changes with it. A man page name.LANG.1.in is the page in LANG.
# The metainfo's screenshots are docs/*.png as published here. AppStream wants
# a web address; nothing fetches it when the file is validated or installed.
set(DOCS_URL "https://ostrevanpelluric.org/docs" CACHE STRING
    "Where the project's docs/ folder is published, for the screenshots in the metainfo")

# What a man page's second line, @MAN_PLAIN_LETTERS@, becomes: a plain letter
# for each Slovak (and Czech) letter beyond Latin-1, used only where the
# output has no glyph for it. Under LANG=C man renders in ASCII, where groff
# knows á or é as a plain letter but drops a č or an Š; in UTF-8 the letters
# themselves are used.
string(JOIN "\n" MAN_PLAIN_LETTERS
  ".\\\" Plain letters where the output has none with these accents (LANG=C)."
  ".fchar \\[u010C] C"
  ".fchar \\[u010D] c"
  ".fchar \\[u010E] D"
  ".fchar \\[u010F] d"
  ".fchar \\[u011A] E"
  ".fchar \\[u011B] e"
  ".fchar \\[u0139] L"
  ".fchar \\[u013A] l"
  ".fchar \\[u013D] L"
  ".fchar \\[u013E] l"
  ".fchar \\[u0147] N"
  ".fchar \\[u0148] n"
  ".fchar \\[u0154] R"
  ".fchar \\[u0155] r"
  ".fchar \\[u0158] R"
  ".fchar \\[u0159] r"
  ".fchar \\[u0160] S"
  ".fchar \\[u0161] s"
  ".fchar \\[u0164] T"
  ".fchar \\[u0165] t"
  ".fchar \\[u016E] U"
  ".fchar \\[u016F] u"
  ".fchar \\[u017D] Z"
  ".fchar \\[u017E] z")

function(add_dialog_program name)
  cmake_parse_arguments(P "" "APP_ID;RELEASE_DATE;RESOURCES;ICON;DESKTOP_ENTRY;METAINFO"
                        "SOURCES;LIBS;MAN_PAGES" ${ARGN})
  foreach(required APP_ID RELEASE_DATE SOURCES RESOURCES ICON DESKTOP_ENTRY METAINFO MAN_PAGES)
    if(NOT P_${required})
      message(FATAL_ERROR "add_dialog_program(${name}) needs ${required}")
    endif()
  endforeach()
  set_source_files_properties(${P_SOURCES} PROPERTIES COMPILE_DEFINITIONS APP_ID="${P_APP_ID}")

  # The version, from the version block (read again when the script changes).
  cmake_path(ABSOLUTE_PATH P_RESOURCES BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${P_RESOURCES})
  file(STRINGS ${P_RESOURCES} version_line REGEX "^[ \t]*PRODUCTVERSION[ \t]")
  if(NOT version_line MATCHES "PRODUCTVERSION[ \t]+([0-9]+)[ \t]*,[ \t]*([0-9]+)[ \t]*,[ \t]*([0-9]+)[ \t]*,[ \t]*([0-9]+)")
    message(FATAL_ERROR "add_dialog_program(${name}): no PRODUCTVERSION a,b,c,d in ${P_RESOURCES}")
  endif()
  set(PROGRAM_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
  set_property(GLOBAL APPEND PROPERTY DIALOG_PROGRAMS ${name})
  set_property(GLOBAL PROPERTY DIALOG_PROGRAM_${name}_VERSION ${PROGRAM_VERSION})
  set_property(GLOBAL PROPERTY DIALOG_PROGRAM_${name}_APP_ID ${P_APP_ID})
  set_property(GLOBAL PROPERTY DIALOG_PROGRAM_${name}_RELEASE_DATE ${P_RELEASE_DATE})

  if(WINDOWS_BUILD)
    # name.exe with the resources compiled in; a Windows desktop needs none
    # of the Linux files below.
    add_windows_program(${name} SOURCES ${P_SOURCES} LIBS ${P_LIBS} RESOURCES ${P_RESOURCES})
    return()
  endif()

  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} platform_winmain)
  use_program_charset(${name})
  add_resource_script(${name} ${P_RESOURCES})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${name})
  set(APP_ID ${P_APP_ID})
  set(RELEASE_DATE ${P_RELEASE_DATE})

  set(out ${CMAKE_CURRENT_BINARY_DIR}/desktop)
  configure_file(${P_DESKTOP_ENTRY} ${out}/${P_APP_ID}.desktop @ONLY)
  configure_file(${P_METAINFO} ${out}/${P_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${out}/${P_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${name})
  install(FILES ${out}/${P_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${name})

  set(generated)
  cmake_path(ABSOLUTE_PATH P_ICON BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  foreach(size 16 32 48)
    set(png ${out}/icons/${size}x${size}/${P_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/${size}x${size}
      COMMAND ico_to_png ${P_ICON} ${size} ${png}
      DEPENDS ico_to_png ${P_ICON}
      COMMENT "Writing the ${size}-pixel icon of ${name}"
      VERBATIM)
    list(APPEND generated ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT ${name})
  endforeach()
  cmake_path(REMOVE_EXTENSION P_ICON LAST_ONLY OUTPUT_VARIABLE icon_stem)
  foreach(size 64 128 256)
    install(FILES ${icon_stem}-${size}.png RENAME ${P_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT ${name})
  endforeach()
  install(FILES ${icon_stem}.svg RENAME ${P_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ${name})

  # Man pages are installed compressed, as Debian's policy asks.
  foreach(page IN LISTS P_MAN_PAGES)
    cmake_path(GET page FILENAME page_file)
    if(NOT page_file MATCHES "^([^.]+)(\\.([a-z][a-z]))?\\.([1-9])\\.in$")
      message(FATAL_ERROR "add_dialog_program(${name}): a man page is NAME[.LANG].SECTION.in, not ${page_file}")
    endif()
    set(page_name ${CMAKE_MATCH_1})
    set(lang ${CMAKE_MATCH_3})
    set(section ${CMAKE_MATCH_4})
    set(dir ${out}/man/${lang})
    configure_file(${page} ${dir}/${page_name}.${section} @ONLY)
    add_custom_command(
      OUTPUT ${dir}/${page_name}.${section}.gz
      COMMAND gzip -9 -n -f -k ${dir}/${page_name}.${section}
      DEPENDS ${dir}/${page_name}.${section}
      COMMENT "Compressing the man page ${page_file}"
      VERBATIM)
    list(APPEND generated ${dir}/${page_name}.${section}.gz)
    if(lang)
      set(destination ${CMAKE_INSTALL_MANDIR}/${lang}/man${section})
    else()
      set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
    endif()
    install(FILES ${dir}/${page_name}.${section}.gz DESTINATION ${destination} COMPONENT ${name})
    list(APPEND pages ${dir}/${page_name}.${section})
  endforeach()
  add_custom_target(${name}_desktop_files ALL DEPENDS ${generated})

  # The entry and the metainfo as the desktop's own validators see them.
  if(BUILD_TESTING)
    find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
    find_program(APPSTREAMCLI appstreamcli REQUIRED)
    add_test(NAME Desktop.${name}.EntryIsValid COMMAND ${DESKTOP_FILE_VALIDATE} ${out}/${P_APP_ID}.desktop)
    add_test(NAME Desktop.${name}.MetainfoIsValid
             COMMAND ${APPSTREAMCLI} validate --no-net ${out}/${P_APP_ID}.metainfo.xml)
    # The validator passes an entry with warnings; they count here.
    set_tests_properties(Desktop.${name}.EntryIsValid PROPERTIES
      TIMEOUT 30 FAIL_REGULAR_EXPRESSION "error:|warning:")
    set_tests_properties(Desktop.${name}.MetainfoIsValid PROPERTIES TIMEOUT 30)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME Desktop.${name}.IconsAreWhatMakeIconDraws
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_icon.py --check ${P_ICON})
    set_tests_properties(Desktop.${name}.IconsAreWhatMakeIconDraws PROPERTIES TIMEOUT 60)
    add_test(NAME Desktop.${name}.ManPagesReadInAnyLocale
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check-man-pages.py ${pages})
    set_tests_properties(Desktop.${name}.ManPagesReadInAnyLocale PROPERTIES TIMEOUT 120)
  endif()
endfunction()
