# The home page picture starts the core on the in-memory platform.
target_link_libraries(lumarind-tool PRIVATE lumarind::core lumarind::platform_headless
                                            lumarind::raster)
