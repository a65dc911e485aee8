# What `cmake --install` puts on a machine, and the Debian package made of it (scripts/package).
# The program goes in the binary folder; its helper programs and the modules it loads on first use
# go in a private folder, PEMMO_PRIVATE_DIR, where the module finder looks relative to the program
# (platform/Module.cpp). The development service, the gallery, tests and benchmarks are not
# installed.

install(TARGETS pemmo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS pemmo-webhost pemmo-phone-numbers RUNTIME DESTINATION "${PEMMO_PRIVATE_DIR}")
install(TARGETS pemmo_capture_media pemmo_speech_decoder pemmo_workspace_engine
  LIBRARY DESTINATION "${PEMMO_PRIVATE_DIR}" NAMELINK_SKIP)

# The applications-menu entry is the program's own text (its actions are the launcher menu's,
# named in every language the program speaks), written by the built program for its installed path.
set(PEMMO_MENU_ENTRY "${CMAKE_BINARY_DIR}/packaging/pemmo.desktop")
add_custom_command(OUTPUT "${PEMMO_MENU_ENTRY}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging"
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
          "$<TARGET_FILE:pemmo>" --print-desktop-entry "${CMAKE_INSTALL_FULL_BINDIR}/pemmo" > "${PEMMO_MENU_ENTRY}"
  DEPENDS pemmo
  COMMENT "Writing the applications-menu entry"
  VERBATIM)
add_custom_target(pemmo_menu_entry ALL DEPENDS "${PEMMO_MENU_ENTRY}")
install(FILES "${PEMMO_MENU_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# What software centres list: the AppStream metainfo, with the project's version and site.
configure_file("${PEMMO_ROOT}/packaging/pemmo.metainfo.xml.in" "${CMAKE_BINARY_DIR}/packaging/app.pemmo.pemmo.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/app.pemmo.pemmo.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The application's icon in the sizes of the freedesktop icon theme.
set(PEMMO_ICON_THEME "${PEMMO_ROOT}/PemmoMac/resources/icons/app/hicolor")
if(EXISTS "${PEMMO_ICON_THEME}")
  install(DIRECTORY "${PEMMO_ICON_THEME}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
endif()

# The manual page, compressed as Debian's policy asks (gzip -n: no name or time inside, so the
# same source gives the same package).
set(PEMMO_MANUAL "${CMAKE_BINARY_DIR}/packaging/pemmo.1.gz")
add_custom_command(OUTPUT "${PEMMO_MANUAL}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging"
  COMMAND sh -c "gzip -9n < '${PEMMO_ROOT}/packaging/pemmo.1' > '${PEMMO_MANUAL}'"
  DEPENDS "${PEMMO_ROOT}/packaging/pemmo.1"
  VERBATIM)

# The package is built for the distribution it is built on (its dependencies are read off that
# release's libraries), and its version says which: 0.1.0~deb12, 0.1.0~deb13 (on other
# distributions ~<id><version>), so the packages of two releases never pass for one another.
set(PEMMO_PACKAGE_VERSION "${PROJECT_VERSION}")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release _pemmo_os REGEX "^(ID|VERSION_ID)=")
  set(_pemmo_os_id "")
  set(_pemmo_os_version "")
  foreach(_line IN LISTS _pemmo_os)
    if(_line MATCHES "^ID=\"?([a-z0-9.+-]+)\"?$")
      set(_pemmo_os_id "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^VERSION_ID=\"?([a-z0-9.+-]+)\"?$")
      set(_pemmo_os_version "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(_pemmo_os_id STREQUAL "debian" AND _pemmo_os_version)
    string(APPEND PEMMO_PACKAGE_VERSION "~deb${_pemmo_os_version}")
  elseif(_pemmo_os_id AND _pemmo_os_version)
    string(APPEND PEMMO_PACKAGE_VERSION "~${_pemmo_os_id}${_pemmo_os_version}")
  endif()
endif()

# The changelog of a package built from its own source: one entry, for the package's version.
configure_file("${PEMMO_ROOT}/packaging/changelog.in" "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
set(PEMMO_CHANGELOG "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${PEMMO_CHANGELOG}"
  COMMAND sh -c "gzip -9n < '${CMAKE_BINARY_DIR}/packaging/changelog' > '${PEMMO_CHANGELOG}'"
  DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog"
  VERBATIM)
# The licences of what ships inside the program (the icon set, the typeface) and the program's
# own, in the one file Debian's tools read.
set(PEMMO_COPYRIGHT "${CMAKE_BINARY_DIR}/packaging/copyright")
add_custom_command(OUTPUT "${PEMMO_COPYRIGHT}"
  COMMAND "${PEMMO_ROOT}/packaging/make-copyright" "${PEMMO_ROOT}" "${PEMMO_SUPPORT_ADDRESS}" "${PEMMO_HELP_SITE}" "${PEMMO_COPYRIGHT}"
  DEPENDS "${PEMMO_ROOT}/packaging/make-copyright" "${PEMMO_ROOT}/packaging/copyright.in"
          "${PEMMO_ROOT}/PemmoMac/resources/icons/LICENSE.txt" "${PEMMO_ROOT}/PemmoMac/resources/fonts/OFL.txt"
  VERBATIM)
add_custom_target(pemmo_package_docs ALL DEPENDS "${PEMMO_MANUAL}" "${PEMMO_CHANGELOG}" "${PEMMO_COPYRIGHT}")
set(PEMMO_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/pemmo")
install(FILES "${PEMMO_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PEMMO_COPYRIGHT}" "${PEMMO_CHANGELOG}" DESTINATION "${PEMMO_DOC_DIR}")

# The Debian package. Its dependencies are read off the installed binaries (dpkg-shlibdeps);
# listed by hand are only what the program runs or loads without linking it: the web engine's
# renderer program, the image format plugins (attached WebP images) and the SVG icon engine (every
# window's icon), named by the package that holds it on this release (Debian 12: libqt6svg6; from
# Debian 13 on a package of its own, qt6-svg-plugins).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "pemmo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${PEMMO_PACKAGE_VERSION}")
set(CPACK_PACKAGE_CONTACT "Pemmo <${PEMMO_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_VENDOR "Pemmo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion for salespeople")
set(CPACK_PACKAGE_DESCRIPTION
  "Pemmo keeps a salesperson's working day at hand from the desktop's status\n"
  "area: it notices a meeting, records the microphone and the meeting's audio,\n"
  "streams them for live transcription and coaching, and uploads them in\n"
  "segments that survive crashes and bad networks. Around that: calendar, a\n"
  "floating meeting panel, the assistant, notifications, tasks, phone and video\n"
  "meetings.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PEMMO_HELP_SITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The modules in the private folder are libraries of the program alone: their dependencies count,
# but no other package may link them, so they get no shlibs file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_PREFIX}/${PEMMO_PRIVATE_DIR}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
execute_process(COMMAND dpkg-query -S "*/qt6/plugins/iconengines/libqsvgicon.so"
  OUTPUT_VARIABLE _pemmo_svg_icon_owner ERROR_QUIET)
string(REGEX MATCH "^[a-z0-9.+-]+" PEMMO_SVG_ICON_PACKAGE "${_pemmo_svg_icon_owner}")
if(NOT PEMMO_SVG_ICON_PACKAGE)
  message(WARNING "No installed package holds Qt's SVG icon engine (scripts/setup installs it)")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-image-formats-plugins")
if(PEMMO_SVG_ICON_PACKAGE)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${PEMMO_SVG_ICON_PACKAGE}")
endif()
# Recommended: the link handler tool, a sound server, and the speech model push-to-talk needs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pulseaudio | pipewire-pulse, pocketsphinx-en-us")
# Debian's own triggers refresh the desktop database, the icon cache and the link handlers when the
# package comes or goes: no maintainer scripts.
include(CPack)
