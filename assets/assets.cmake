# The window's pictures, its icon and its typeface, compiled into the program
# as Qt resources under :/kvirlan/. The pictures are kept in this folder;
# generate/generate.cpp paints them: build the target regenerate_assets to
# write them anew after changing it.
#
# The typeface is Liberation Sans from the system's fonts-liberation package,
# copied into the build at configure time, so that the game's text looks the
# same on every machine whatever fonts it has.
find_file(KVIRLAN_FONT_FILE LiberationSans-Regular.ttf
  PATHS /usr/share/fonts/truetype/liberation /usr/share/fonts/liberation
        /usr/share/fonts/truetype/liberation2 /usr/local/share/fonts
  NO_DEFAULT_PATH)
if(NOT KVIRLAN_FONT_FILE)
  message(FATAL_ERROR "LiberationSans-Regular.ttf not found: install fonts-liberation (scripts/setup does)")
endif()
set(kvirlan_font ${CMAKE_CURRENT_BINARY_DIR}/LiberationSans-Regular.ttf)
configure_file(${KVIRLAN_FONT_FILE} ${kvirlan_font} COPYONLY)

set(kvirlan_pictures
  background.png eliminated.png
  open.png clear.png start.png speed1.png speed2.png pause.png tournament.png
  icon.png)
set(kvirlan_resource_files ${kvirlan_font})
foreach(picture ${kvirlan_pictures})
  set(file ${CMAKE_CURRENT_SOURCE_DIR}/${picture})
  set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${picture})
  list(APPEND kvirlan_resource_files ${file})
endforeach()
set_source_files_properties(${kvirlan_font} PROPERTIES QT_RESOURCE_ALIAS LiberationSans-Regular.ttf)

# An object library: its objects go into whatever links it, and the scene
# names the resources' initialiser (Q_INIT_RESOURCE) so no linker drops them.
add_library(kvirlan_assets OBJECT)
target_link_libraries(kvirlan_assets PRIVATE Qt6::Core)
qt_add_resources(kvirlan_assets kvirlan PREFIX /kvirlan FILES ${kvirlan_resource_files})

add_executable(kvirlan_generate_assets EXCLUDE_FROM_ALL generate/generate.cpp)
target_link_libraries(kvirlan_generate_assets PRIVATE Qt6::Gui)
add_custom_target(regenerate_assets
  COMMAND kvirlan_generate_assets ${CMAKE_CURRENT_SOURCE_DIR}
  DEPENDS kvirlan_generate_assets
  COMMENT "Painting the window's pictures into ${CMAKE_CURRENT_SOURCE_DIR}"
  VERBATIM)
