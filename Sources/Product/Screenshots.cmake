# The product's screenshots ("screenshots.is"), in two stages. zekscreenshots, the product linked
# with the placeholder set of zekgfx, draws the windows that Gfx/Screenshots/screenshots.txt names
# on the headless window system, with settings and caches of the build's own; zekgfx then packs
# the pictures into the set that zek_product embeds (ZEK_SCREENSHOTS).
# Needs: ZEK_PLACEHOLDER_RESOURCES, the resource table with the placeholder set.
add_executable(zekscreenshots ${PROJECT_SOURCE_DIR}/tools/screenshots/zekscreenshots.cpp ZekProduct.cpp ZekProductStart.cpp)
target_link_libraries(zekscreenshots PRIVATE zek_vst3_adapter zek_ui_controls zek_ui zek_other zek_audio zek_core
  zek_vst3host zek_headless)
zek_embed_resources(zekscreenshots zek::CApplication::Resources INCLUDE CApplication.h FILES
  ${ZEK_PLACEHOLDER_RESOURCES})

set(shotsOut ${CMAKE_CURRENT_BINARY_DIR}/Screenshots)
set(shotsList ${PROJECT_SOURCE_DIR}/Gfx/Screenshots/screenshots.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${shotsList})
file(STRINGS ${shotsList} shotLines REGEX "^[^#]")
set(shotPictures "")
set(shotArgs "")
foreach(line IN LISTS shotLines)
  string(REGEX MATCH "^[^ ]+" range "${line}")
  list(APPEND shotPictures ${shotsOut}/${range}.png)
  list(APPEND shotArgs ${range}=${shotsOut}/${range}.png)
endforeach()
set(ZEK_SCREENSHOTS ${shotsOut}/screenshots.is)
add_custom_command(OUTPUT ${ZEK_SCREENSHOTS} ${shotPictures}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${shotsOut}/settings ${shotsOut}/cache
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${shotsOut}/settings XDG_CACHE_HOME=${shotsOut}/cache
          $<TARGET_FILE:zekscreenshots> ${shotsList} ${shotsOut}
  COMMAND zekgfx screenshots ${ZEK_SCREENSHOTS} ${shotArgs}
  DEPENDS zekscreenshots zekgfx ${shotsList}
  COMMENT "Drawing the product's screenshots"
  VERBATIM)
