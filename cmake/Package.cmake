# cpack -G DEB in the build directory: tesvar_VERSION_ARCH.deb of what Install.cmake installs,
# its dependencies computed from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tesvar)
set(CPACK_PACKAGE_VENDOR "tesvar developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "channel buttons kept in step with a selector on the Velm message bus")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tesvar is a small desktop node for the Velm message bus. It keeps one TCP\n\
connection to a Velm server, proves itself with a key from its key file, and\n\
keeps a row of channel radio buttons in step with a remote selector node.\n\
.\n\
The package also holds a stand-in Velm server (velm-server), a selector node\n\
(selector) and a WhoWithMe responder (whowithme).")
set(TESVAR_MAINTAINER "tesvar maintainers <maintainers@users.noreply.c-seed-6d5a7ba3.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESVAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is in Japanese by default: without a CJK font its labels are boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
