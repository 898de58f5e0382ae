# The palette cache's embedded default ("AppDataLocal_ui-palette-cache"): the theme
# block of UserInterface.xml is cut out into a document of its own, compiled by
# zekrc and run through the palette by zekpalette, which stores the computed
# colours as the cache's application-data block.
set(paletteOut ${CMAKE_CURRENT_BINARY_DIR}/Palette)
set(ZEK_PALETTE_CACHE ${paletteOut}/ui-palette-cache.adat)
add_custom_command(OUTPUT ${ZEK_PALETTE_CACHE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${paletteOut}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/Resources/UserInterface.xml -DOUT=${paletteOut}/Theme.xml
          -P ${CMAKE_CURRENT_SOURCE_DIR}/ExtractTheme.cmake
  COMMAND zekrc ${paletteOut}/Theme.xml ${paletteOut}/Theme.bin
  COMMAND zekpalette ${paletteOut}/Theme.bin ${ZEK_PALETTE_CACHE}
  DEPENDS zekrc zekpalette ${PROJECT_SOURCE_DIR}/Resources/UserInterface.xml
          ${CMAKE_CURRENT_SOURCE_DIR}/ExtractTheme.cmake
  COMMENT "Computing the theme's colours"
  VERBATIM)
