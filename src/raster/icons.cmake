# Icon table and brand logos, embedded; the SVG renderer needs no library.
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(lumarind_raster PRIVATE nlohmann_json::nlohmann_json)
lumarind_embed(lumarind_raster FILE ${PROJECT_SOURCE_DIR}/assets/icons/icons.json SYMBOL icon_table)
lumarind_embed(lumarind_raster FILE ${PROJECT_SOURCE_DIR}/assets/icons/kova.svg SYMBOL logo_kova)
lumarind_embed(lumarind_raster FILE ${PROJECT_SOURCE_DIR}/assets/icons/youtube.svg SYMBOL logo_youtube)
lumarind_embed(lumarind_raster FILE ${PROJECT_SOURCE_DIR}/assets/icons/spotify.svg SYMBOL logo_spotify)
lumarind_embed(lumarind_raster FILE ${PROJECT_SOURCE_DIR}/assets/icons/github.svg SYMBOL logo_github)
# Identical pixels everywhere: no fused multiply-add contraction in the geometry.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/svg.cpp ${CMAKE_CURRENT_SOURCE_DIR}/icons.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
