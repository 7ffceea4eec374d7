# Debian packages, one for each program made by add_dialog_program():
#
#   cmake --build BUILD --target package     writes BUILD/NAME_VERSION_ARCH.deb
#
# Each package holds its program's install component, installed under /usr.
# Its dependencies are the shared libraries the program links (found by
# dpkg-shlibdeps) and what the stand-in loads at run time: the dialog font
# from fonts-wine and the toolkit's Slovak texts from qt6-translations-l10n.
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
  # One zip with both programs at its top, for a download page:
  #   cmake --build build-windows --target package
  # writes build-windows/ostrevan-pelluric-VERSION-win32.zip.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ostrevan-pelluric)
  set(CPACK_PACKAGE_VERSION ${version})
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrevan-pelluric)
set(CPACK_PACKAGE_VERSION ${version})
set(CPACK_PACKAGE_CONTACT "The Ostrevan and Pelluric developers <developers@ostrevanpelluric.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${programs})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, qt6-translations-l10n")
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
