find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(lumarind-tool PRIVATE lumarind::html nlohmann_json::nlohmann_json)
