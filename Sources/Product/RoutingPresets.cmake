# The shipped routing presets ("AppDataGlobal_routing-presets-sys"): one shared bank
# generated from its readable description at build time, embedded as the item's
# default.
set(ZEK_ROUTING_PRESETS ${CMAKE_CURRENT_BINARY_DIR}/routing-presets-sys.adat)
add_custom_command(OUTPUT ${ZEK_ROUTING_PRESETS}
  COMMAND zekfactorybank --shared-banks ${PROJECT_SOURCE_DIR}/Resources/RoutingPresets.txt ${ZEK_ROUTING_PRESETS}
  DEPENDS zekfactorybank ${PROJECT_SOURCE_DIR}/Resources/RoutingPresets.txt
  COMMENT "Generating the shipped routing presets"
  VERBATIM)
