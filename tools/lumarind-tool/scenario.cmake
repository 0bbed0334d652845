# The scenario runner drives the core on the headless platform; it is built
# once both modules exist.
if(TARGET lumarind::core AND TARGET lumarind::platform_headless)
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(lumarind-tool PRIVATE lumarind::core lumarind::platform_headless
                                              lumarind::files lumarind::raster lumarind::utf8
                                              nlohmann_json::nlohmann_json)
  target_compile_definitions(lumarind-tool PRIVATE LUMARIND_SCENARIO_RUNNER=1)
endif()
