# The message catalogues: every po/CODE.po is compiled by msgfmt into
# BUILD/locale/CODE/LC_MESSAGES/catcrew.mo, where the game finds them when it runs from the build
# tree (installed, they go to share/locale). Adding a language is adding its .po file.
find_program(MSGFMT msgfmt REQUIRED)
set(CATCREW_BUILD_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
file(GLOB catalogue_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(catalogues)
foreach(po IN LISTS catalogue_sources)
  get_filename_component(code ${po} NAME_WE)
  set(mo ${CATCREW_BUILD_LOCALE_DIR}/${code}/LC_MESSAGES/catcrew.mo)
  add_custom_command(OUTPUT ${mo}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CATCREW_BUILD_LOCALE_DIR}/${code}/LC_MESSAGES
                     COMMAND ${MSGFMT} --check-format --check-domain -o ${mo} ${po}
                     DEPENDS ${po} VERBATIM)
  list(APPEND catalogues ${mo})
endforeach()
add_custom_target(catcrew_catalogues ALL DEPENDS ${catalogues})
configure_file(${CMAKE_SOURCE_DIR}/po/locale_dir.h.in ${CMAKE_BINARY_DIR}/generated/locale_dir.h @ONLY)
