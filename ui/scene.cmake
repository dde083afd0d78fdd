# The window picture: the canvas with its pixel rules, DrawScene and the
# code page of program names. Linked by the window and by the arena tool.
add_library(kvirlan_scene STATIC
  canvas.cpp canvas.h
  scene.cpp scene.h
  cp1251.h layout.h)
target_include_directories(kvirlan_scene PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kvirlan_scene PUBLIC kvirlan_engine Qt6::Gui PRIVATE kvirlan_assets)
