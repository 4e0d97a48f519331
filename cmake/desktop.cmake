# Cat Crew as a desktop game: what `cmake --install` puts where (GNUInstallDirs), the files a
# desktop needs to list and launch the game (a .desktop entry, hicolor icons, AppStream metainfo,
# a man page), and the Debian package that CPack makes of it (`make package`).
#
# Included from the top-level CMakeLists.txt after the `catcrew` target is defined.

include(GNUInstallDirs)

# Installing and packing take what is built and never build: `make package` builds only the game
# and its desktop files first, and the package test packs a tree while other tests run from it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The desktop id: the .desktop file, the metainfo and the icon share it, as AppStream expects.
# It is the bundle id the game already reports to its store page and ads.
set(CATCREW_APP_ID com.catcrew.game)
set(CATCREW_ICON_SIZES 48 128 256 512)
set(CATCREW_SETTINGS_PATH ${CMAKE_INSTALL_FULL_DATADIR}/catcrew/settings.toml)
set(desktop_dir ${CMAKE_BINARY_DIR}/desktop)
set(packaging_dir ${CMAKE_SOURCE_DIR}/packaging)

# The icon is drawn at build time by our own small program, one PNG per size.
add_executable(catcrew_icon ${CMAKE_SOURCE_DIR}/tools/cat_icon.cpp)
catcrew_warnings(catcrew_icon)
set(desktop_outputs)
foreach(size IN LISTS CATCREW_ICON_SIZES)
  set(png ${desktop_dir}/icons/${size}/${CATCREW_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${desktop_dir}/icons/${size}
                     COMMAND catcrew_icon ${size} ${png}
                     DEPENDS catcrew_icon
                     COMMENT "Drawing the ${size} px cat icon" VERBATIM)
  list(APPEND desktop_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The menu entry starts the program by its full path: Debian puts games in /usr/games, which is
# not on every account's PATH (root's, for one).
configure_file(${packaging_dir}/${CATCREW_APP_ID}.desktop.in ${desktop_dir}/${CATCREW_APP_ID}.desktop @ONLY)
configure_file(${packaging_dir}/${CATCREW_APP_ID}.metainfo.xml.in
               ${desktop_dir}/${CATCREW_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_dir}/catcrew.6.in ${desktop_dir}/catcrew.6 @ONLY)

# Debian installs man pages and changelogs compressed; -n keeps the time stamp out, so the same
# sources give the same bytes.
add_custom_command(OUTPUT ${desktop_dir}/catcrew.6.gz
                   COMMAND gzip -9nkf ${desktop_dir}/catcrew.6
                   DEPENDS ${desktop_dir}/catcrew.6 VERBATIM)
add_custom_command(OUTPUT ${desktop_dir}/changelog.gz
                   COMMAND gzip -9nc ${packaging_dir}/changelog > ${desktop_dir}/changelog.gz
                   DEPENDS ${packaging_dir}/changelog)
list(APPEND desktop_outputs ${desktop_dir}/catcrew.6.gz ${desktop_dir}/changelog.gz)
add_custom_target(catcrew_desktop ALL DEPENDS ${desktop_outputs})

install(TARGETS catcrew RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/config/settings.toml DESTINATION ${CMAKE_INSTALL_DATADIR}/catcrew)
install(FILES ${desktop_dir}/${CATCREW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_dir}/${CATCREW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop_dir}/catcrew.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${packaging_dir}/copyright ${desktop_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Library dependencies come from dpkg-shlibdeps; what the game opens at run
# time without linking it is named by hand: libepoxy loads libGL with dlopen, the window's text
# uses a DejaVu font, and addresses open through xdg-open.
set(CATCREW_PACKAGE_CONTACT "The Cat Crew developers <developers@catcrew.com>"
    CACHE STRING "Maintainer of the Debian package, as 'Name <address>'")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME catcrew)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Cat Crew developers")
set(CPACK_PACKAGE_CONTACT ${CATCREW_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "idle building game with worker cats")
# CPack puts the summary first and indents these lines; it does not wrap them.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A small town block holds a house under construction; worker cats carry"
       "cubes from a pile into it. Every cube pays money, money buys faster cats,"
       "more cats and two-cube carriers, and a finished house reveals the next"
       "piece of a town map across three worlds.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
# Control files with the owners and modes Debian policy asks for.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
