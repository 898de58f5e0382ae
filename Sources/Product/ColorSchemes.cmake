# The shipped colour schemes, the embedded default of the global item "uicolor-presets":
# generated from their readable description at build time.
set(ZEK_COLOR_SCHEMES ${CMAKE_CURRENT_BINARY_DIR}/uicolor-presets.alst)
add_custom_command(OUTPUT ${ZEK_COLOR_SCHEMES}
  COMMAND zekcolorschemes ${PROJECT_SOURCE_DIR}/Resources/ColorSchemes.txt ${ZEK_COLOR_SCHEMES}
  DEPENDS zekcolorschemes ${PROJECT_SOURCE_DIR}/Resources/ColorSchemes.txt
  COMMENT "Generating the shipped colour schemes"
  VERBATIM)
