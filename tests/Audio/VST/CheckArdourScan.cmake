# Runs Ardour's VST3 scanner on one bundle, with HOME and the XDG folders in a fresh temporary
# folder. The scanner exits 0 even when it fails, so its output is read instead: the plug-in must
# be found under NAME with a stereo main input and output, and no error reported.
# -DSCANNER=<path> -DLIBDIR=<dir> -DBUNDLE=<.vst3 folder> -DNAME=<plug-in name> -DWORK=<temp dir>
if(NOT EXISTS "${SCANNER}")
  message("SKIP: ${SCANNER} is not installed")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/config" "${WORK}/cache" "${WORK}/data")
set(envArgs HOME=${WORK} XDG_CONFIG_HOME=${WORK}/config XDG_CACHE_HOME=${WORK}/cache
            XDG_DATA_HOME=${WORK}/data LD_LIBRARY_PATH=${LIBDIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_PRELOAD ${envArgs} "${SCANNER}" -v -f "${BUNDLE}"
                INPUT_FILE /dev/null
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
set(all "${out}\n${err}")
file(REMOVE_RECURSE "${WORK}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scanner exited with ${rc}:\n${all}")
endif()
if(all MATCHES "\\[ERROR\\]")
  message(FATAL_ERROR "scanner reported an error:\n${all}")
endif()
if(NOT all MATCHES "Found Plugin: ${NAME}")
  message(FATAL_ERROR "scanner did not find '${NAME}':\n${all}")
endif()
if(NOT all MATCHES "name=\"${NAME}\"[^\n]*n_inputs=\"2\" n_outputs=\"2\"")
  message(FATAL_ERROR "scanner did not report stereo buses for '${NAME}':\n${all}")
endif()
message("${all}")
