# What `cmake --install` lays out besides the program, its helper, desktop entry and icon (their
# rules sit beside their targets), and the Debian package made from it with `cpack -G DEB`.
# The documentation folder is named after the Debian package, as Debian keeps it: the README, the
# licences in Debian's machine-readable form, and the changelog and manual page compressed as
# Debian's checks expect (gzip -9, no name or time stamp inside, so every build gives the same bytes).
set(VELL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vellhttpuploader)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${VELL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${VELL_DOCDIR})

# The changelog's newest entry names the version the package carries; a release that forgets it
# stops here rather than in the package check.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog vell_changelog_head LIMIT_COUNT 1)
if(NOT vell_changelog_head MATCHES "^vellhttpuploader \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${vell_changelog_head}\", "
                      "not with an entry for version ${PROJECT_VERSION}")
endif()
find_program(VELL_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/VellHttpUploader.1.in ${PROJECT_BINARY_DIR}/packaging/VellHttpUploader.1
               @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog
                           ${PROJECT_BINARY_DIR}/packaging/changelog
                   COMMAND ${VELL_GZIP} -9nf ${PROJECT_BINARY_DIR}/packaging/changelog
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
                   VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/VellHttpUploader.1.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/man
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/packaging/VellHttpUploader.1
                           ${PROJECT_BINARY_DIR}/packaging/man/VellHttpUploader.1
                   COMMAND ${VELL_GZIP} -9nf ${PROJECT_BINARY_DIR}/packaging/man/VellHttpUploader.1
                   COMMAND ${CMAKE_COMMAND} -E rename ${PROJECT_BINARY_DIR}/packaging/man/VellHttpUploader.1.gz
                           ${PROJECT_BINARY_DIR}/packaging/VellHttpUploader.1.gz
                   DEPENDS ${PROJECT_BINARY_DIR}/packaging/VellHttpUploader.1
                   VERBATIM)
add_custom_target(vell_packaging_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                                                  ${PROJECT_BINARY_DIR}/packaging/VellHttpUploader.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${VELL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/packaging/VellHttpUploader.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A stripped install (cpack, `cmake --install --strip`) also drops the compilers' .comment notes,
# as Debian's own packaging does; the programs are installed by the time this runs.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(program \"${CMAKE_INSTALL_BINDIR}/VellHttpUploader\" \"${VELL_INSTALL_HELPERDIR}/vell-thumbnail\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()")

set(CPACK_PACKAGE_NAME vellhttpuploader)
set(CPACK_PACKAGE_VENDOR "Vell")
set(CPACK_PACKAGE_CONTACT "Vell <uploader@vell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Uploads the photos and movies of a photo station")
# One string: CMake joins separate ones with ";". Lines stay within Debian's 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Watches an upload folder and sends each photo, or each movie with its\n\
thumbnail, to the photo service, moving every file the service accepts into\n\
the done folder. Runs in the system tray, with an optional window.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# Debug information stays in the build folder: the package carries stripped programs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library packages are computed from what the programs link (dpkg-shlibdeps, in dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's image, icon and platform plugins come with the Qt libraries linked. The session bus serves
# the tray, notifications and the folder-path answer; without one the uploading still works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session | dbus-x11")
include(CPack)
