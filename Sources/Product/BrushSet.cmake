# The brush set "brushes.bs": generated from its description (Gfx/Brushes) at build
# time; the product's resource table embeds it as "../../../Gfx/Brushes/brushes.bs".
set(ZEK_BRUSH_SET ${CMAKE_CURRENT_BINARY_DIR}/brushes.bs)
add_custom_command(OUTPUT ${ZEK_BRUSH_SET}
  COMMAND zekbrushset ${PROJECT_SOURCE_DIR}/Gfx/Brushes/brushes.txt ${ZEK_BRUSH_SET}
  DEPENDS zekbrushset ${PROJECT_SOURCE_DIR}/Gfx/Brushes/brushes.txt
  COMMENT "Generating the brush set"
  VERBATIM)
