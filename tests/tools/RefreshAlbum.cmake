# Makes the album's golden pictures: writes a fresh album with the command-line host under a
# display of its own, with settings of its own, and copies its 100 % pictures over the goldens.
#   cmake -DHOST=<zek-vst3-host> -DBUNDLE=<bundle.vst3> -DALBUM=<folder> -DGOLDEN=<folder> -P RefreshAlbum.cmake
file(REMOVE_RECURSE ${ALBUM} ${ALBUM}-settings)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${ALBUM}-settings
          xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ${HOST} ${BUNDLE} --album ${ALBUM}
  RESULT_VARIABLE status)
file(REMOVE_RECURSE ${ALBUM}-settings)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the album could not be written (status ${status})")
endif()
file(GLOB pictures ${ALBUM}/*-100.png)
file(GLOB old ${GOLDEN}/*.png)
if(old)
  file(REMOVE ${old})
endif()
file(COPY ${pictures} DESTINATION ${GOLDEN})
list(LENGTH pictures count)
message(STATUS "${count} golden pictures written to ${GOLDEN}; look at each before committing them")
