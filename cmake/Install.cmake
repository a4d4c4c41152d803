# cmake --install build [--prefix DIR]: the program, the stand-in peers and the desktop entry.
include(GNUInstallDirs)

foreach(program tesvar velm-server selector whowithme)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/data/tesvar.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
