# The pixel workers are standard threads.
find_package(Threads REQUIRED)
target_link_libraries(lumarind_raster PUBLIC Threads::Threads)
