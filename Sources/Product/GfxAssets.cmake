# The fonts and image sets: compiled by zekgfx at build time from Gfx/ (font list,
# SVG icons) and DejaVu Sans; the product's resource table embeds them under
# "../../../Gfx/Fonts/" and "../../../Gfx/Imagesets/". The target gfx-contact-sheet
# draws all of them into gfx-contact-sheet.png in the build folder.
set(ZEK_FONT_FOLDER /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu TrueType files")
set(ZEK_FONT_NAMES base_b base compact micro micro-sm readout small title)
set(ZEK_IMAGE_SET_NAMES autoscroll button buttonab checkbox colorpicker csurface editbox frame groupcaption
  instancename listoutline multichange popup2 popup ruler screenshots scroller shadow shadowhard statusbar
  texture zekoran)
set(gfxOut ${CMAKE_CURRENT_BINARY_DIR}/Gfx)
set(ZEK_FONT_FILES "")
foreach(name IN LISTS ZEK_FONT_NAMES)
  list(APPEND ZEK_FONT_FILES ${gfxOut}/Fonts/${name}.fnt)
endforeach()
set(ZEK_IMAGE_SET_FILES "")
foreach(name IN LISTS ZEK_IMAGE_SET_NAMES)
  list(APPEND ZEK_IMAGE_SET_FILES ${gfxOut}/Imagesets/${name}.is)
endforeach()
file(GLOB gfxIcons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Gfx/Icons/*.svg)

add_custom_command(OUTPUT ${ZEK_FONT_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gfxOut}/Fonts
  COMMAND zekgfx fonts ${PROJECT_SOURCE_DIR}/Gfx/Fonts/fonts.txt ${ZEK_FONT_FOLDER} ${gfxOut}/Fonts
  DEPENDS zekgfx ${PROJECT_SOURCE_DIR}/Gfx/Fonts/fonts.txt
  COMMENT "Compiling the fonts"
  VERBATIM)
add_custom_command(OUTPUT ${ZEK_IMAGE_SET_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gfxOut}/Imagesets
  COMMAND zekgfx imagesets ${PROJECT_SOURCE_DIR}/Gfx ${ZEK_FONT_FOLDER}/DejaVuSans-Bold.ttf ${gfxOut}/Imagesets
  DEPENDS zekgfx ${gfxIcons}
  COMMENT "Compiling the image sets"
  VERBATIM)

# Resource-table entries, in the table's order.
set(ZEK_GFX_RESOURCES "")
foreach(name IN LISTS ZEK_FONT_NAMES)
  list(APPEND ZEK_GFX_RESOURCES ${gfxOut}/Fonts/${name}.fnt=../../../Gfx/Fonts/${name}.fnt)
endforeach()
foreach(name IN LISTS ZEK_IMAGE_SET_NAMES)
  list(APPEND ZEK_GFX_RESOURCES ${gfxOut}/Imagesets/${name}.is=../../../Gfx/Imagesets/${name}.is)
endforeach()

set(ZEK_CONTACT_SHEET ${CMAKE_BINARY_DIR}/gfx-contact-sheet.png)
add_custom_command(OUTPUT ${ZEK_CONTACT_SHEET}
  COMMAND zekgfx sheet ${ZEK_CONTACT_SHEET} ${gfxOut}/Fonts/small.fnt ${ZEK_FONT_FILES} ${ZEK_IMAGE_SET_FILES}
  DEPENDS zekgfx ${ZEK_FONT_FILES} ${ZEK_IMAGE_SET_FILES}
  COMMENT "Drawing the contact sheet of the fonts and image sets"
  VERBATIM)
add_custom_target(gfx-contact-sheet DEPENDS ${ZEK_CONTACT_SHEET})
