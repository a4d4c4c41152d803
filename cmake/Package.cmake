# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# cpack -G DEB in the build directory: tesvar_VERSION_ARCH.deb and tesvarctl_VERSION_ARCH.deb of
# what Install.cmake installs, their dependencies computed from the programs by dpkg-shlibdeps.
# tesvarctl is a package of its own so that a headless machine or a container gets the program
# for scripts without Qt Widgets, the display libraries and the Japanese fonts.
#
# cpack packages what is built, and builds nothing itself: left to it, it would build every
# target, the tests too, on one core and without a word. Build first what is installed,
# with every core and its progress: cmake --build build -j --target programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tesvar)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tesvar tesvarctl)
set(CPACK_DEBIAN_TESVAR_PACKAGE_NAME tesvar)
set(CPACK_DEBIAN_TESVARCTL_PACKAGE_NAME tesvarctl)
set(CPACK_DEBIAN_PACKAGE_SOURCE tesvar)
set(CPACK_PACKAGE_VENDOR "tesvar developers")
# Each package's description opens with its summary line.
set(CPACK_DEBIAN_TESVAR_DESCRIPTION
    "channel buttons kept in step with a selector on the Velm message bus\n\
tesvar is a small desktop node for the Velm message bus. It keeps one TCP\n\
connection to a Velm server, proves itself with a key from its key file, and\n\
keeps a row of channel radio buttons in step with a remote selector node.\n\
.\n\
The package also holds a stand-in Velm server (velm-server), a selector node\n\
(tesvar-selector) and a WhoWithMe responder (tesvar-whowithme).")
set(CPACK_DEBIAN_TESVARCTL_DESCRIPTION
    "get, set, watch and ask the selector on the Velm message bus from scripts\n\
tesvarctl is the command-line face of tesvar: it reads the same configuration\n\
files, connects to the Velm server under its own node name and key, and gets\n\
or sets the selector's value (waiting for the selector to confirm it), prints\n\
every change with who made it, or sends an ask to any node. Its exit status\n\
says how it went; --json gives JSON lines. It needs no display.")
set(CPACK_DEBIAN_TESVARCTL_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESVAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is in Japanese by default: without a font that covers Japanese its labels would be
# boxes (tesvar then starts in English). Qt's own texts in Japanese come with its translations.
set(CPACK_DEBIAN_TESVAR_PACKAGE_DEPENDS
    "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic | fonts-takao-gothic")
# Recommended, not required: on a Wayland desktop Qt's Wayland platform plugin draws the
# window natively (its icon and grouping by the desktop file, sharp at fractional scales);
# without it the window still runs through XWayland, and an X11 desktop never needs it. The
# SVG icon engine draws the window's icon at any scale.
set(CPACK_DEBIAN_TESVAR_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, libqt6svg6")
set(CPACK_DEBIAN_TESVARCTL_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
