target_link_libraries(lumarind-tool PRIVATE lumarind::ui lumarind::ring lumarind::png)
