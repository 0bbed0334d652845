# Identical pixels from every compiler and flag set: no fused multiply-add
# contraction in the shapes' distances and weights.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/canvas.cpp
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
