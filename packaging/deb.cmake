# The Debian package, built by `make deb` (cpack -G DEB) from the install rules:
# build/lamp-panels_<version>_<arch>.deb. Its library dependencies are computed from
# the binaries by dpkg-shlibdeps (libpng16-16 and, for magconv, libimagequant0 among
# them; tests/packaging checks they are there); unifont is named by hand, since the
# window reads its glyph file at run time and no binary links it.
#
# lintian (2.116) reports no errors and no warnings; tests/packaging/check_deb.sh fails
# on any error and shows the whole report. Tags kept at the info level (lintian -I):
# - binary-has-unneeded-section .comment: cpack strips with plain `strip`, which keeps
#   the compiler's version note; it costs a few hundred bytes.
# - spelling-error-in-binary "buil" in lamptool: a piece of a longer message in the
#   binary's string table, not a word of its own.
# - hardening-no-bindnow, hardening-no-fortify-functions: only in the package the test
#   suite makes from its own release build; `make deb` builds with dpkg-buildflags
#   (hardening=+all) and has neither.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lamp-panels)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The lamp-panels developers")
set(LAMPPANEL_MAINTAINER "Lamp panels developers <lamp-panels@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LAMPPANEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "countdown-timer and lamp-sequence panels")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Two full-screen panel programs that show a 640x400, 16-colour picture and\n"
  "light parts of it like lamps: zeltavin, a countdown timer with seven-segment\n"
  "digits and indicator lamps that can follow the machine's power source, and\n"
  "morvisk, a 50-step lamp sequence.\n"
  "\n"
  "The lamp-panel launcher starts either from any folder or the desktop menu.\n"
  "The tools magconv and lamptool convert pictures and build and check the\n"
  "lamps of a panel of your own.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS unifont)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
