# Installs Cestomer as a desktop program.
install(TARGETS Cestomer RUNTIME DESTINATION bin)
# The menu entry and the icon it names, where desktops look for them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cestomer.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/src/cestomer_icon.xpm DESTINATION share/pixmaps RENAME cestomer.xpm)
