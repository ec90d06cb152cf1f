# Installs Cestomer as a desktop program, each file where desktops and tools
# look for it: DESTDIR and --prefix place the whole tree.
include(GNUInstallDirs)

set(CESTOMER_APP_ID cz.cestomer.Cestomer)

install(TARGETS Cestomer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${CESTOMER_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${CESTOMER_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The PNGs drawn at build time from the SVG (src/CMakeLists.txt), then the SVG.
install(DIRECTORY ${PROJECT_BINARY_DIR}/src/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${CESTOMER_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Cestomer.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Under the package's lower-case name, as distributions keep it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/cestomer)
