# The factory bank "FactoryROM.cbf": generated from its readable description at build
# time; the product's resource table embeds it, and start-up enters it.
set(ZEK_FACTORY_BANK ${CMAKE_CURRENT_BINARY_DIR}/FactoryROM.cbf)
add_custom_command(OUTPUT ${ZEK_FACTORY_BANK}
  COMMAND zekfactorybank ${PROJECT_SOURCE_DIR}/Resources/FactoryBank.txt ${ZEK_FACTORY_BANK}
  DEPENDS zekfactorybank ${PROJECT_SOURCE_DIR}/Resources/FactoryBank.txt
  COMMENT "Generating the factory bank"
  VERBATIM)
