# The scenario runner drives the core on the headless platform; it is built
# once both modules exist.
if(TARGET lumarind::scenario)
  target_link_libraries(lumarind-tool PRIVATE lumarind::scenario)
  target_compile_definitions(lumarind-tool PRIVATE LUMARIND_SCENARIO_RUNNER=1)
endif()
