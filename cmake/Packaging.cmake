# What `cmake --install` puts where, and the package CPack makes of it.
#
# Linux: the installed layout under the prefix (/usr in the Debian package),
# minaseru_<version>_amd64.deb (`cpack -G DEB` in the build folder):
#   bin/minaseru, bin/minaseru-cli
#   share/minaseru/        the delivered msr_data.db, siku.txt, site.ini.example,
#                          the data's licence note
#   share/applications/    the desktop entry; share/icons/hicolor/ its icon
#   share/metainfo/        the AppStream description
#   share/man/man1/        minaseru-cli.1
#   share/doc/minaseru/    copyright
# An installed program has no db/ beside it, so it keeps its files in the
# user's folders (common/DataFolders.h).
#
# Windows, two packages:
#   minaseru-windows-x64.zip (target "package"): the portable folder, the
#     window, the command line, LICENSES.txt and db/ with the delivered data;
#   minaseru-windows-x64.msi (target minaseru_msi, part of every build): the
#     per-user installer (packaging/minaseru.wxs.in), the programs and
#     LICENSES.txt in %LOCALAPPDATA%\Programs\Minaseru, the delivered data in
#     its data\ (no db\: the installed program uses the per-user folders).

set(CPACK_PACKAGE_NAME minaseru)
set(CPACK_PACKAGE_VENDOR "The Minaseru developers")
set(CPACK_PACKAGE_CONTACT "The Minaseru developers <minaseru@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Saves the office listings of Yamato Transport and Sagawa Express as one CSV file")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

if(WIN32)
  install(TARGETS minaseru minaseru-cli RUNTIME DESTINATION .)
  install(FILES ${MINASERU_INSTALL_DIR}/db/msr_data.db ${MINASERU_INSTALL_DIR}/db/siku.txt
                ${MINASERU_INSTALL_DIR}/db/site.ini.example DESTINATION db)
  install(FILES ${PROJECT_SOURCE_DIR}/areadb/data/README.md DESTINATION db RENAME DATA-LICENSE.md)
  # The notices of the libraries linked into the programs.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/LICENSES.txt DESTINATION .)

  find_program(MINASERU_WIXL wixl)
  find_program(MINASERU_MSIBUILD msibuild)
  if(NOT MINASERU_WIXL OR NOT MINASERU_MSIBUILD)
    message(FATAL_ERROR "The installer needs wixl and msibuild (Debian's wixl and msitools): run ./install-deps.sh")
  endif()
  file(RELATIVE_PATH MSI_SOURCE_DIR ${CMAKE_BINARY_DIR}/packaging ${PROJECT_SOURCE_DIR})
  file(RELATIVE_PATH MSI_INSTALL_DIR ${CMAKE_BINARY_DIR}/packaging ${MINASERU_INSTALL_DIR})
  string(REGEX REPLACE "/$" "" MSI_SOURCE_DIR ${MSI_SOURCE_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/minaseru.wxs.in ${CMAKE_BINARY_DIR}/packaging/minaseru.wxs @ONLY)
  set(msi ${CMAKE_BINARY_DIR}/minaseru-windows-x64.msi)
  add_custom_command(
    OUTPUT ${msi}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/make-msi.sh ${CMAKE_BINARY_DIR}/packaging/minaseru.wxs ${msi}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/minaseru.wxs ${PROJECT_SOURCE_DIR}/tools/make-msi.sh
            minaseru minaseru-cli minaseru_area_data
            ${MINASERU_INSTALL_DIR}/db/msr_data.db ${MINASERU_INSTALL_DIR}/db/siku.txt
            ${MINASERU_INSTALL_DIR}/db/site.ini.example ${PROJECT_SOURCE_DIR}/areadb/data/README.md
            ${PROJECT_SOURCE_DIR}/packaging/LICENSES.txt ${PROJECT_SOURCE_DIR}/app/icon/minaseru.ico
    COMMENT "Making the installer minaseru-windows-x64.msi"
    VERBATIM)
  add_custom_target(minaseru_msi ALL DEPENDS ${msi})

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME minaseru-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
  include(CPack)
  return()
endif()

include(GNUInstallDirs)
set(data_dir ${CMAKE_INSTALL_DATADIR}/minaseru)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS minaseru minaseru-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MINASERU_INSTALL_DIR}/db/msr_data.db ${MINASERU_INSTALL_DIR}/db/siku.txt
              ${MINASERU_INSTALL_DIR}/db/site.ini.example DESTINATION ${data_dir})
install(FILES ${PROJECT_SOURCE_DIR}/areadb/data/README.md DESTINATION ${data_dir} RENAME DATA-LICENSE.md)

install(FILES ${PROJECT_SOURCE_DIR}/app/qt/minaseru.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/icon/minaseru.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/app/icon/hicolor/${size}x${size}/minaseru.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page and the AppStream file carry the version.
configure_file(${packaging}/minaseru.metainfo.xml ${generated}/minaseru.metainfo.xml @ONLY)
install(FILES ${generated}/minaseru.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
configure_file(${packaging}/minaseru-cli.1 ${generated}/minaseru-cli.1 @ONLY)
# Debian's manual pages are compressed; -n keeps the package reproducible.
add_custom_command(
  OUTPUT ${generated}/minaseru-cli.1.gz
  COMMAND gzip -9nc ${generated}/minaseru-cli.1 > ${generated}/minaseru-cli.1.gz
  DEPENDS ${generated}/minaseru-cli.1
  VERBATIM)
add_custom_target(minaseru_manual ALL DEPENDS ${generated}/minaseru-cli.1.gz)
install(FILES ${generated}/minaseru-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's other display backends, its Japanese buttons and the font
# that stands in for the designed one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Directories the package shares with the system are not its own.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
