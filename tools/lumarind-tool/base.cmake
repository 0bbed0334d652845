target_link_libraries(lumarind-tool PRIVATE lumarind::config)
