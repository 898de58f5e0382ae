# Runs Ardour's VST3 scanner on one bundle, with HOME and the XDG folders in a fresh temporary
# folder. The scanner exits 0 even when it fails, so its output is read instead: the plug-in must
# be found under NAME with a stereo main input and output, and no error reported.
# -DSCANNER=<path> -DLIBDIR=<dir> -DBUNDLE=<.vst3 folder> -DNAME=<plug-in name> -DWORK=<temp dir>
# [-DPRELOAD=<sanitizer runtime the bundle needs>]
if(NOT EXISTS "${SCANNER}")
  message("SKIP: ${SCANNER} is not installed")
  return()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/config" "${WORK}/cache" "${WORK}/data")
set(envArgs HOME=${WORK} XDG_CONFIG_HOME=${WORK}/config XDG_CACHE_HOME=${WORK}/cache
            XDG_DATA_HOME=${WORK}/data LD_LIBRARY_PATH=${LIBDIR} LD_PRELOAD=${PRELOAD})
set(command "${SCANNER}" -v -f "${BUNDLE}")
if(PRELOAD)
  # The host's objects are of its own classes, which the vptr check cannot match with the
  # interfaces our code calls them through. Leaks are the bundle tests' to find, not the host's.
  file(WRITE "${WORK}/ubsan.supp" "vptr_check:*\n")
  list(APPEND envArgs "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${WORK}/ubsan.supp"
       ASAN_OPTIONS=detect_leaks=0)
  # With the runtime preloaded, the scanner hangs in a system library's exit handler (on a lock of
  # the C library's locale code) after its work is done: it is ended once it said it saved its
  # cache, which it does after it unloaded the bundle.
  # (No semicolons in the script: it is an element of a CMake list. What kill says once the
  # scanner is gone goes into the work folder, not to /dev/null, which a run as root would make a
  # file where the system has none.)
  set(command sh -c [[
"$@" > scan.log 2>&1 &
scanner=$!
while kill -0 $scanner 2>>kill.log
do
  if grep -q "Saved VST3 plugin cache" scan.log
  then
    kill $scanner
    exit 0
  fi
  sleep 0.1
done
wait $scanner]] scan ${command})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${envArgs} ${command}
                WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
if(EXISTS "${WORK}/scan.log")
  file(READ "${WORK}/scan.log" out)
endif()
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
