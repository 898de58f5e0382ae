# The product: its class table and embedded resources. The plug-in module starts the
# application from its ModuleEntry (VST/CAudioWrapperVST3Entry.cpp).
add_library(zek_product STATIC ZekProduct.cpp)
# The rows of the host adapter's classes (controller table, externalised parameters)
# resolve in zek_vst3_adapter, which every user of zek_product links as well.
target_link_libraries(zek_product PUBLIC zek_other zek_audio zek_core)
# CApplication::Resources. Still to join: "UserInterface.xml", the brush set, fonts
# and image sets under "../../../Gfx/", and the embedded application-data defaults.
zek_embed_resources(zek_product zek::CApplication::Resources INCLUDE CApplication.h FILES
  ${ZEK_FACTORY_BANK}=FactoryROM.cbf
  ${PROJECT_SOURCE_DIR}/Resources/SharedData.xml=SharedData.xml
)
