# zek_add_vst3_bundle(<target> <NAME> [SHIP <shared library>...])
#
# Turns the MODULE library <target> into the VST3 bundle <NAME>.vst3 in the
# calling folder's build directory:
#   <NAME>.vst3/Contents/<arch>-linux/<NAME>.so
# The module is built with hidden visibility and a linker version script, so it
# exports only GetPluginFactory, ModuleEntry and ModuleExit; -Wl,--no-undefined
# makes a missing symbol a link error instead of a load failure in the host.
# The bundle is self-contained: the C++ and GCC runtimes and FFTW are linked
# statically (the runtimes stay clear of the host's versions; ZekStaticRuntime.cpp
# frees what the C++ runtime would leave behind at unload), and each SHIP
# library, a shared library a user's machine may lack, is copied next to the
# module under its own file name and found there through the run path $ORIGIN.
# Sets the target properties ZEK_VST3_BUNDLE_DIR (the .vst3 folder) and
# ZEK_VST3_NAME.
set(ZEK_VST3_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/ZekVst3Exports.map)
set(ZEK_VST3_STATIC_RUNTIME_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../Sources/Audio/VST/ZekStaticRuntime.cpp)

function(zek_add_vst3_bundle target name)
  cmake_parse_arguments(ARG "" "" "SHIP" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "MODULE_LIBRARY")
    message(FATAL_ERROR "zek_add_vst3_bundle: ${target} must be a MODULE library")
  endif()
  set(bundleDir ${CMAKE_CURRENT_BINARY_DIR}/${name}.vst3)
  set(arch ${CMAKE_SYSTEM_PROCESSOR})
  if(NOT arch)
    set(arch x86_64)
  endif()
  set(archDir "${bundleDir}/Contents/${arch}-linux")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${archDir}"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN"
    ZEK_STATIC_FFTW ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${ZEK_VST3_EXPORTS_MAP}
    ZEK_VST3_BUNDLE_DIR "${bundleDir}"
    ZEK_VST3_NAME "${name}")
  # --as-needed: the compiler leaves it out of sanitized links, where the X libraries' own
  # dependencies would become the module's.
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${ZEK_VST3_EXPORTS_MAP}"
    "LINKER:--no-undefined"
    "LINKER:--as-needed"
    -static-libstdc++
    -static-libgcc)
  target_sources(${target} PRIVATE ${ZEK_VST3_STATIC_RUNTIME_SOURCE})
  foreach(library IN LISTS ARG_SHIP)
    get_filename_component(fileName "${library}" NAME)
    # Copies the file a versioned name links to, under that name.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy "${library}" "${archDir}/${fileName}"
      VERBATIM)
  endforeach()
endfunction()
