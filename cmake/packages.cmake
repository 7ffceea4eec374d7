# Debian packages, one for each program made by add_dialog_program():
#
#   cmake --build BUILD --target package     writes BUILD/NAME_VERSION_ARCH.deb
#
# Each package holds its program's install component, installed under /usr,
# with what Debian's policy asks of a package (debian/ here): the copyright in
# the machine-readable form and the package's changelog in
# share/doc/NAME/, the program stripped as dh_strip strips. Its dependencies
# are the shared libraries the program links (found by dpkg-shlibdeps) and
# what the stand-in loads at run time, the dialog font from fonts-wine; the
# toolkit's Slovak texts from qt6-translations-l10n are recommended only:
# without them the programs work and the toolkit's own texts are English.
get_property(programs GLOBAL PROPERTY DIALOG_PROGRAMS)

# The programs are released together, at the version their version blocks
# give; a package version is one for all of them.
set(version "")
foreach(program IN LISTS programs)
  get_property(program_version GLOBAL PROPERTY DIALOG_PROGRAM_${program}_VERSION)
  if(version STREQUAL "")
    set(version ${program_version})
    set(version_of ${program})
  elseif(NOT program_version STREQUAL version)
    message(FATAL_ERROR "${program} is version ${program_version} and ${version_of} ${version}: "
                        "the programs are packaged together, so their version blocks must agree")
  endif()
endforeach()

if(WINDOWS_BUILD)
  # One zip for a download page, unpacking into one folder,
  # ostrevan-pelluric-VERSION-win32, with both programs, a short README.txt
  # for Windows users (Slovak and English; UTF-8 with its byte order mark
  # and CRLF lines, which Notepad reads on every Windows) and the licence:
  #   cmake --build build-windows --target package
  # writes build-windows/ostrevan-pelluric-VERSION-win32.zip.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/windows/README.txt DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ostrevan-pelluric)
  set(CPACK_PACKAGE_VERSION ${version})
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()
# The Debian revision of the package, after the programs' own version.
set(debian_revision 1)
set(maintainer "The Ostrevan and Pelluric developers <developers@ostrevanpelluric.org>")

foreach(program IN LISTS programs)
  get_property(release_date GLOBAL PROPERTY DIALOG_PROGRAM_${program}_RELEASE_DATE)
  execute_process(COMMAND date -R -u -d "${release_date} 12:00" OUTPUT_VARIABLE RELEASE_DATE_RFC2822
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${program}'s release date ${release_date} is no date")
  endif()
  set(PACKAGE ${program})
  set(PACKAGE_VERSION ${version}-${debian_revision})
  set(PROGRAM_VERSION ${version})
  string(SUBSTRING ${program} 0 1 first)
  string(SUBSTRING ${program} 1 -1 rest)
  string(TOUPPER ${first} first)
  set(TITLE ${first}${rest})
  set(MAINTAINER ${maintainer})
  set(doc ${CMAKE_BINARY_DIR}/debian/${program})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${doc}/changelog.Debian @ONLY)
  add_custom_command(
    OUTPUT ${doc}/changelog.Debian.gz
    COMMAND gzip -9 -n -f -k ${doc}/changelog.Debian
    DEPENDS ${doc}/changelog.Debian
    COMMENT "Compressing ${program}'s Debian changelog"
    VERBATIM)
  add_custom_target(${program}_debian_changelog ALL DEPENDS ${doc}/changelog.Debian.gz)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${doc}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${program} COMPONENT ${program})
  # The packages are not uploaded to Debian, so their first entry has no
  # request-for-packaging bug to close.
  file(WRITE ${doc}/lintian-overrides "${program}: initial-upload-closes-no-bugs\n")
  install(FILES ${doc}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${program} COMPONENT ${program})
  # A packaged program loses the compiler's notes as well as its symbols.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${program})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrevan-pelluric)
set(CPACK_PACKAGE_VERSION ${version})
set(CPACK_PACKAGE_CONTACT ${maintainer})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${programs})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_OSTREVAN_PACKAGE_NAME ostrevan)
set(CPACK_COMPONENT_OSTREVAN_DESCRIPTION
  "TCP server that answers with the bytes reversed
Ostrevan is a small TCP server with a window. Type the address and the port
to listen on, press Štart, and it answers every chunk of bytes a client sends
with the same bytes in reverse order. It serves up to 63 clients at a time and
logs every start and stop, every client that connects or leaves, and every
arrival of data. Its window speaks Slovak.")

set(CPACK_DEBIAN_PELLURIC_PACKAGE_NAME pelluric)
set(CPACK_COMPONENT_PELLURIC_DESCRIPTION
  "TCP client that sends text and shows the replies
Pelluric is a small TCP client with a window. Type the server's address and
port, connect, then type a message and send it: every reply the server sends
back is logged. While the server cannot be reached it tries again every 5
seconds, also after a lost connection. Its window speaks Slovak.")

include(CPack)
