# The Debian package, made by CPack from the install rules: `make package`.
set(TOLVA_PACKAGE_MAINTAINER "The Tolva developers" CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolva)
set(CPACK_PACKAGE_VENDOR "The Tolva developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "talk instead of typing: dictation on this computer, pasted at the cursor")
# One line each, as Debian's tools show them; CPack indents them.
set(CPACK_PACKAGE_DESCRIPTION
    "Hold a key, talk, let go: the words are transcribed on this computer,\n"
    "cleaned up and pasted where the cursor is. Marks drawn on the screen\n"
    "while talking travel with the words. Every capture is kept in a library\n"
    "and can be handed to a coding agent in a terminal. Needs an X11 session.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from dpkg-shlibdeps; the bundled ones resolve inside the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in the staging root, to which this folder is relative.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/tolva/lib)
# What the program reads or runs by name rather than by linking: the font, the word lists, spelling dictionary
# and word classes of the dictionary, the voices of its hearing test, the text recognition's English data, and
# the program that opens links and folders. Qt's X11 and SVG plugins come with the libraries linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-inter, wamerican, miscfiles, scowl, hunspell-en-us, wordnet-base, flite, tesseract-ocr-eng, xdg-utils")
# What a desktop session usually runs and Tolva talks to over its sockets: the sound server that the microphone
# is read through, the accessibility bus that the focused field is read over, and the Secret Service that keeps
# the stored secret (without one it lives in a private file).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, at-spi2-core, gnome-keyring | kwalletmanager")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

# The changelog, signed by the package's maintainer and compressed as Debian keeps it; its newest entry is the
# version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^tolva \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for version ${PROJECT_VERSION} at its top")
endif()
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/tolva)

include(CPack)
