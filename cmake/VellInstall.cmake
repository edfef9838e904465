# What `cmake --install` lays out besides the program, its helper, desktop entry and icon (their
# rules sit beside their targets), and the Debian package made from it with `cpack -G DEB`.
# The documentation folder is named after the Debian package, as Debian keeps it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vellhttpuploader)

set(CPACK_PACKAGE_NAME vellhttpuploader)
set(CPACK_PACKAGE_VENDOR "Vell")
set(CPACK_PACKAGE_CONTACT "Vell <uploader@vell.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Uploads the photos and movies of a photo station")
set(CPACK_PACKAGE_DESCRIPTION
    "Watches an upload folder and sends each photo or movie pair to the photo service, moving\n"
    "accepted files into the done folder. Runs in the system tray, with an optional window.")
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
