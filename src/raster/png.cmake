# PNG output for tools and tests.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(lumarind_raster PUBLIC PkgConfig::LIBPNG)
