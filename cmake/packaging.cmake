# Desktop integration and the Debian package: the menu entry, icons, AppStream metadata,
# manual page and bash completion are installed beside the program; CPack turns the
# installation into a .deb (scripts/package.sh).

set(KX_PACKAGE_MAINTAINER "Tarnvik developers <packages@tarnvik.cz>" CACHE STRING
  "Maintainer named in the Debian package and its changelog")
set(KX_APP_ID cz.tarnvik.Tarnvik)
set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})

find_program(KX_GZIP gzip REQUIRED)
find_program(KX_RSVG_CONVERT rsvg-convert)

# Compressed as Debian wants them: gzip -9 without a name or time stamp, so the package is
# the same at every build.
configure_file(${pkg_src}/kx.1 ${pkg_out}/kx.1 @ONLY)
configure_file(${pkg_src}/changelog ${pkg_out}/changelog @ONLY)
configure_file(${pkg_src}/copyright ${pkg_out}/copyright @ONLY)
set(pkg_outputs)
foreach(name kx.1 changelog)
  add_custom_command(OUTPUT ${pkg_out}/${name}.gz
    COMMAND ${KX_GZIP} -9nf -k ${pkg_out}/${name}
    DEPENDS ${pkg_out}/${name}
    VERBATIM)
  list(APPEND pkg_outputs ${pkg_out}/${name}.gz)
endforeach()

# The menu icon at the sizes icon themes look for, drawn from the one SVG.
set(KX_ICON_SIZES 16 22 24 32 48 64 128 256)
if(KX_RSVG_CONVERT)
  foreach(size IN LISTS KX_ICON_SIZES)
    set(png ${pkg_out}/icons/${size}/${KX_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}
      COMMAND ${KX_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${pkg_src}/${KX_APP_ID}.svg
      DEPENDS ${pkg_src}/${KX_APP_ID}.svg
      VERBATIM)
    list(APPEND pkg_outputs ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
elseif(KX_PACKAGE)
  message(FATAL_ERROR "rsvg-convert (librsvg2-bin) is needed to draw the package's icons")
else()
  message(STATUS "rsvg-convert not found: only the scalable menu icon is installed")
endif()
add_custom_target(desktopfiles ALL DEPENDS ${pkg_outputs})

install(FILES ${pkg_src}/${KX_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${pkg_src}/${KX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
# The report templates' file type, so a file manager offers the program for *.fr3.
install(FILES ${pkg_src}/${KX_APP_ID}.mime.xml DESTINATION share/mime/packages RENAME ${KX_APP_ID}.xml)
install(FILES ${pkg_src}/${KX_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${pkg_out}/kx.1.gz DESTINATION share/man/man1)
install(FILES ${pkg_src}/kx.bash-completion DESTINATION share/bash-completion/completions
  RENAME kx)
install(FILES ${pkg_out}/copyright DESTINATION share/doc/tarnvik)
install(FILES ${pkg_out}/changelog.gz DESTINATION share/doc/tarnvik)

# The .deb. Its library dependencies are read from the program by dpkg-shlibdeps; what the
# program loads at run time as Qt plug-ins (database drivers, the window system, SVG icons)
# is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvik)
set(CPACK_PACKAGE_VENDOR Tarnvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "registry of devices that need periodic service")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarnvik keeps a registry of tools, machines, instruments and appliances
that need periodic service, inspection or revision: a list coloured by the
days left until the next service, a device card, attachments, an address
book of owners, CSV import, CSV and XML export and printable reports. It
runs on an embedded SQLite database, or on a PostgreSQL server shared by
several installations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.tarnvik.cz)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
