find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(lumarind-tool PRIVATE lumarind::url lumarind::address nlohmann_json::nlohmann_json)
