# Installs Cestomer as a desktop program.
install(TARGETS Cestomer RUNTIME DESTINATION bin)
