# The two Inter faces are compiled into the program.
lumarind_embed(lumarind_raster FILE ${PROJECT_SOURCE_DIR}/assets/fonts/Inter-Regular.ttf
               SYMBOL inter_regular)
lumarind_embed(lumarind_raster FILE ${PROJECT_SOURCE_DIR}/assets/fonts/Inter-Bold.ttf
               SYMBOL inter_bold)
