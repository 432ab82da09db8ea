# The Debian package, made by `cpack -G DEB` in a build folder (see
# scripts/package.sh): gearfront-db_VERSION_ARCH.deb with everything the
# install rules put under /usr. Its library dependencies are computed from the
# binaries by dpkg-shlibdeps; the fonts the windows are laid out in are named
# here, as no binary links them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Gearfront card database maintainers <maintainers@users.noreply.c-seed-add339a6.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "card database editor for the Gearfront trading card game")
set(CPACK_PACKAGE_DESCRIPTION [=[
A desktop editor for the cards of the Gearfront trading card game, kept in the
player's own Microsoft Access database file (1.mdb, Access 97 or Access
2000-2003), which it reads and writes in place. Pick a house, then browse,
add, edit and delete its cards one at a time.

The package also holds jetdb, a command-line tool that lists, exports,
checks, creates, imports into and changes Access databases.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Liberation Sans Narrow is the windows' own typeface; Play and Breip stand in
# for two display faces, DejaVu Sans for any missing one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-play, fonts-breip, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
