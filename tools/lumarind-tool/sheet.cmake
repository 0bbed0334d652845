target_link_libraries(lumarind-tool PRIVATE lumarind::raster lumarind::ring lumarind::waves
                                            lumarind::ui)
