# The palette's embedded defaults: the theme block of UserInterface.xml is cut out
# into a document of its own, compiled by zekrc and run through the palette by
# zekpalette, which stores the computed colours as the cache's application-data
# block ("AppDataLocal_ui-palette-cache"), and the declared editable colours and
# the scheme's name as the defaults of the user's scheme ("AppDataLocal_uicolor-
# palette", "AppDataLocal_uicolor-name"; the name is that of the shipped scheme the
# theme is, "Dark", so the scheme selector names a scheme its list offers).
set(paletteOut ${CMAKE_CURRENT_BINARY_DIR}/Palette)
set(ZEK_PALETTE_CACHE ${paletteOut}/ui-palette-cache.adat)
set(ZEK_SCHEME_PALETTE ${paletteOut}/uicolor-palette.adat)
set(ZEK_SCHEME_NAME ${paletteOut}/uicolor-name.dstr)
add_custom_command(OUTPUT ${ZEK_PALETTE_CACHE} ${ZEK_SCHEME_PALETTE} ${ZEK_SCHEME_NAME}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${paletteOut}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/Resources/UserInterface.xml -DOUT=${paletteOut}/Theme.xml
          -P ${CMAKE_CURRENT_SOURCE_DIR}/ExtractTheme.cmake
  COMMAND zekrc ${paletteOut}/Theme.xml ${paletteOut}/Theme.bin
  COMMAND zekpalette ${paletteOut}/Theme.bin ${ZEK_PALETTE_CACHE} ${ZEK_SCHEME_PALETTE} ${ZEK_SCHEME_NAME} Dark
  DEPENDS zekrc zekpalette ${PROJECT_SOURCE_DIR}/Resources/UserInterface.xml
          ${CMAKE_CURRENT_SOURCE_DIR}/ExtractTheme.cmake
  COMMENT "Computing the theme's colours"
  VERBATIM)
