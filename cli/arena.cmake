# kvirlan-arena, the headless arena: the engine without a window, for replays,
# tournaments, program checks and pictures (docs/arena.md). The game
# commands need only the engine; the render command is built when the
# window's drawing (kvirlan_scene, Qt) is.
find_package(CLI11 CONFIG REQUIRED)
find_package(Threads REQUIRED)

# Everything but the command line, so that the tests can call it directly.
add_library(kvirlan_arena_core STATIC
  report.cpp
  checker.cpp
  game.cpp
  tournament.cpp
)
target_include_directories(kvirlan_arena_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kvirlan_arena_core PUBLIC kvirlan_engine Threads::Threads)

add_executable(kvirlan-arena arena.cpp)
target_link_libraries(kvirlan-arena PRIVATE kvirlan_arena_core CLI11::CLI11)
target_compile_definitions(kvirlan-arena PRIVATE KVIRLAN_VERSION="${PROJECT_VERSION}")
if(TARGET kvirlan_scene)
  target_sources(kvirlan-arena PRIVATE render.cpp)
  target_link_libraries(kvirlan-arena PRIVATE kvirlan_scene Qt6::Gui)
  target_compile_definitions(kvirlan-arena PRIVATE KVIRLAN_ARENA_RENDER)
endif()

install(TARGETS kvirlan-arena RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
