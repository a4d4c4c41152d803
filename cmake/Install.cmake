# cmake --install build [--prefix DIR]: the program and the stand-in peers, the desktop entry,
# its icon and metainfo, the man pages and the examples.
include(GNUInstallDirs)

set(TESVAR_PROGRAMS tesvar velm-server selector whowithme)
install(TARGETS ${TESVAR_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Everything installed, in one target: "cmake --build build --target programs".
add_custom_target(programs)
add_dependencies(programs ${TESVAR_PROGRAMS})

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
install(FILES
    ${PROJECT_SOURCE_DIR}/docs/man/tesvar.1
    ${PROJECT_SOURCE_DIR}/docs/man/velm-server.1
    ${PROJECT_SOURCE_DIR}/docs/man/selector.1
    ${PROJECT_SOURCE_DIR}/docs/man/whowithme.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
    ${PROJECT_SOURCE_DIR}/examples/config.cfg
    ${PROJECT_SOURCE_DIR}/examples/key-file.txt
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
