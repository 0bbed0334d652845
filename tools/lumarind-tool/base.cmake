target_link_libraries(lumarind-tool PRIVATE lumarind::ui lumarind::state lumarind::raster
                                            lumarind::png lumarind::config)
