# The product: its class table and embedded resources (zek_product), and the
# library's start-up object (zek_startup), which only the plug-in module links.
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

add_library(zek_startup STATIC ZekStartup.cpp)
target_link_libraries(zek_startup PRIVATE zek_core)

# Links the product into a plug-in module. The class table and resources are linked
# whole, ahead of the libraries (the start-up code in zek_core reads them); the
# start-up object goes after every framework library on the link line, so that it
# is constructed after all their globals (and destroyed before them) on load.
function(zek_link_product target)
  target_link_libraries(${target} PRIVATE $<TARGET_OBJECTS:zek_product> zek_product zek_vst3_adapter zek_other
                        zek_audio zek_core zek_platform "$<LINK_LIBRARY:WHOLE_ARCHIVE,zek_startup>")
endfunction()
