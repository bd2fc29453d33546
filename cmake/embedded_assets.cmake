# Embedded interface assets and page scripts.
#
# ZELMO_GENERATED_ASSETS        translation unit holding the asset table data
# ZELMO_GENERATED_PAGE_SCRIPTS  translation unit holding the scripts the shell
#                               injects into its pages (src/webview/scripts/*.js)

set(ZELMO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ZELMO_GENERATED_DIR})

# The generator is a build tool (tools/), not product code; it shares only the
# table's layout with the program.
add_executable(zelmo_asset_table_generator ${CMAKE_SOURCE_DIR}/tools/asset_table_generator.cpp)
target_include_directories(zelmo_asset_table_generator PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(zelmo_asset_table_generator PRIVATE PkgConfig::BROTLI)

file(GLOB_RECURSE ZELMO_UI_DIST_FILES CONFIGURE_DEPENDS ${UI_DIST_DIR}/*)
set(ZELMO_GENERATED_ASSETS ${ZELMO_GENERATED_DIR}/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${ZELMO_GENERATED_ASSETS} ${ZELMO_GENERATED_DIR}/embedded_assets.bin
  COMMAND zelmo_asset_table_generator ${UI_DIST_DIR} ${ZELMO_GENERATED_ASSETS} ${ZELMO_GENERATED_DIR}/embedded_assets.bin
  DEPENDS zelmo_asset_table_generator ${ZELMO_UI_DIST_FILES}
  COMMENT "Embedding the built interface"
  VERBATIM)

file(GLOB ZELMO_PAGE_SCRIPT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/webview/scripts/*.js)
set(ZELMO_GENERATED_PAGE_SCRIPTS ${ZELMO_GENERATED_DIR}/page_scripts.cpp)
add_custom_command(
  OUTPUT ${ZELMO_GENERATED_PAGE_SCRIPTS}
  COMMAND ${CMAKE_COMMAND} -DOUT=${ZELMO_GENERATED_PAGE_SCRIPTS} "-DFILES=${ZELMO_PAGE_SCRIPT_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${ZELMO_PAGE_SCRIPT_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the page scripts"
  VERBATIM)
