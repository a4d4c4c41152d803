# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# cmake --install build [--prefix DIR]: the program and the stand-in peers, the desktop entry,
# its icon and metainfo, the man pages (compressed), the copyright file, the changelog and the
# examples, laid out as a Debian package expects.
include(GNUInstallDirs)

# Two packages: tesvar (the window and the stand-in peers) and tesvarctl (the program for
# scripts, which needs no display); what names no component belongs to tesvar.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tesvar)

set(TESVAR_PROGRAMS tesvar velm-server selector whowithme tesvarctl)
install(TARGETS tesvarctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tesvarctl)
# Where bash-completion looks for a command's completion when it is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/data/tesvarctl.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tesvarctl
    COMPONENT tesvarctl)
install(TARGETS tesvar velm-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Names as generic as these belong to no package of their own: installed under the project's.
install(PROGRAMS $<TARGET_FILE:selector> DESTINATION ${CMAKE_INSTALL_BINDIR}
    RENAME tesvar-selector)
install(PROGRAMS $<TARGET_FILE:whowithme> DESTINATION ${CMAKE_INSTALL_BINDIR}
    RENAME tesvar-whowithme)
# Installed as files, so stripped here when the targets are (cmake --install --strip, cpack).
foreach(renamed tesvar-selector tesvar-whowithme)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${renamed}\")
    endif()")
endforeach()
# Everything installed, in one target: "cmake --build build --target programs".
add_custom_target(programs)
add_dependencies(programs ${TESVAR_PROGRAMS} tesvar_man_pages tesvar_changelog)

# The metainfo needs an identifier in reverse-domain form and web addresses for the screenshots:
# give the project's own when it is published.
set(TESVAR_APPSTREAM_ID "org.example.tesvar" CACHE STRING "AppStream component identifier")
set(TESVAR_WEB_BASE "https://tesvar.example.org" CACHE STRING
    "Web address the repository's files are published under (screenshots in docs/images)")
configure_file(${PROJECT_SOURCE_DIR}/data/tesvar.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/${TESVAR_APPSTREAM_ID}.metainfo.xml @ONLY)

install(FILES ${PROJECT_SOURCE_DIR}/data/tesvar.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/tesvar.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/${TESVAR_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages and the changelog compressed at most, without a name or time in the gzip header,
# so the package is the same from one build to the next.
find_program(TESVAR_GZIP gzip REQUIRED)
set(TESVAR_MAN_PAGES tesvar velm-server tesvar-selector tesvar-whowithme tesvarctl)
set(man_outputs)
foreach(page IN LISTS TESVAR_MAN_PAGES)
    set(out ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/man/${page}.1
            ${PROJECT_BINARY_DIR}/man/${page}.1
        COMMAND ${TESVAR_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${page}.1
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1
        VERBATIM)
    list(APPEND man_outputs ${out})
endforeach()
add_custom_target(tesvar_man_pages ALL DEPENDS ${man_outputs})
set(ctl_man_page ${PROJECT_BINARY_DIR}/man/tesvarctl.1.gz)
list(REMOVE_ITEM man_outputs ${ctl_man_page})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ctl_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tesvarctl)

set(TESVAR_MAINTAINER "tesvar maintainers <maintainers@users.noreply.c-seed-6d5a7ba3.example>"
    CACHE STRING "Maintainer field of the Debian package")
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${TESVAR_GZIP} -9nkf ${PROJECT_BINARY_DIR}/doc/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog
    VERBATIM)
add_custom_target(tesvar_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/data/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz ${PROJECT_SOURCE_DIR}/data/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tesvarctl COMPONENT tesvarctl)

install(FILES
    ${PROJECT_SOURCE_DIR}/examples/config.cfg
    ${PROJECT_SOURCE_DIR}/examples/key-file.txt
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
