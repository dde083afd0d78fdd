# The game window TfrmMain (library kvirlan_window, linked by the executable
# and by the window tests) and the executable kvirlan.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)

add_library(kvirlan_window STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/untMain.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/untMain.h
)
set_target_properties(kvirlan_window PROPERTIES AUTOMOC ON)
target_include_directories(kvirlan_window PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kvirlan_window PUBLIC kvirlan_scene kvirlan_engine Qt6::Widgets)

add_executable(kvirlan ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(kvirlan PRIVATE kvirlan_window)

install(TARGETS kvirlan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/kvirlan.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icon.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME kvirlan.png)
