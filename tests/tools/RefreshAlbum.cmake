# Makes the album's golden pictures: writes a fresh album with the command-line host under a
# display of its own, with settings of its own, and copies its 100 % pictures over the goldens;
# then the routing window of a stereo and of a 5.1 track (routing-window-<layout>.png, beside the
# album's folder).
#   cmake -DHOST=<zek-vst3-host> -DBUNDLE=<bundle.vst3> -DALBUM=<folder> -DGOLDEN=<folder> -P RefreshAlbum.cmake
file(REMOVE_RECURSE ${ALBUM} ${ALBUM}-settings)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${ALBUM}-settings
          xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ${HOST} ${BUNDLE} --album ${ALBUM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE ${ALBUM}-settings)
  message(FATAL_ERROR "the album could not be written (status ${status})")
endif()
foreach(layout stereo 5.1)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${ALBUM}-settings
            xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ${HOST} ${BUNDLE} --channels ${layout} --editor
            --window ui:win-routing --screenshot ${ALBUM}/routing-window-${layout}.png --after 0.3
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${ALBUM}-settings)
    message(FATAL_ERROR "the routing window of ${layout} could not be pictured (status ${status})")
  endif()
endforeach()
file(REMOVE_RECURSE ${ALBUM}-settings)
file(GLOB pictures ${ALBUM}/*-100.png)
file(GLOB old ${GOLDEN}/*.png)
if(old)
  file(REMOVE ${old})
endif()
file(COPY ${pictures} DESTINATION ${GOLDEN})
file(COPY ${ALBUM}/routing-window-stereo.png ${ALBUM}/routing-window-5.1.png DESTINATION ${GOLDEN}/..)
list(LENGTH pictures count)
message(STATUS "${count} golden pictures written to ${GOLDEN}, and the routing window's two beside it; look at each before committing them")
