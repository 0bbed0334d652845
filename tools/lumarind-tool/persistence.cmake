target_link_libraries(lumarind-tool PRIVATE lumarind::preferences lumarind::bookmarks)
