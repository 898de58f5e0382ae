# zek_add_vst3_bundle(<target> <NAME>)
#
# Turns the MODULE library <target> into the VST3 bundle <NAME>.vst3 in the
# calling folder's build directory:
#   <NAME>.vst3/Contents/<arch>-linux/<NAME>.so
# The module is built with hidden visibility and a linker version script, so it
# exports only GetPluginFactory, ModuleEntry and ModuleExit; -Wl,--no-undefined
# makes a missing symbol a link error instead of a load failure in the host.
# Sets the target properties ZEK_VST3_BUNDLE_DIR (the .vst3 folder) and
# ZEK_VST3_NAME.
set(ZEK_VST3_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/ZekVst3Exports.map)

function(zek_add_vst3_bundle target name)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "MODULE_LIBRARY")
    message(FATAL_ERROR "zek_add_vst3_bundle: ${target} must be a MODULE library")
  endif()
  set(bundleDir ${CMAKE_CURRENT_BINARY_DIR}/${name}.vst3)
  set(arch ${CMAKE_SYSTEM_PROCESSOR})
  if(NOT arch)
    set(arch x86_64)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${bundleDir}/Contents/${arch}-linux"
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${ZEK_VST3_EXPORTS_MAP}
    ZEK_VST3_BUNDLE_DIR "${bundleDir}"
    ZEK_VST3_NAME "${name}")
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${ZEK_VST3_EXPORTS_MAP}"
    "LINKER:--no-undefined")
endfunction()
