# The Wayland wallpaper: a layer-shell surface through wayland-client and wayland-egl. The layer-shell
# protocol's client code is made at build time by wayland-scanner from the file in protocols/ (its xdg_popup
# reference resolves against the xdg-shell code made from wayland-protocols).
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-egl wayland-cursor)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(wayland_generated ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${wayland_generated})
set(wayland_protocol_code)
foreach(protocol
    ${PROJECT_SOURCE_DIR}/protocols/wlr-layer-shell-unstable-v1.xml
    ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
  get_filename_component(name ${protocol} NAME_WE)
  add_custom_command(
    OUTPUT ${wayland_generated}/${name}-client-protocol.h ${wayland_generated}/${name}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${protocol} ${wayland_generated}/${name}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${protocol} ${wayland_generated}/${name}-protocol.c
    DEPENDS ${protocol}
    COMMENT "wayland-scanner ${name}")
  list(APPEND wayland_protocol_code ${wayland_generated}/${name}-client-protocol.h
    ${wayland_generated}/${name}-protocol.c)
endforeach()

add_library(app_wayland STATIC
  desktop/LayerSurfaceView.cpp
  desktop/WaylandWallpaper.cpp
  ${wayland_protocol_code})
target_include_directories(app_wayland PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/desktop PRIVATE ${wayland_generated})
target_link_libraries(app_wayland PUBLIC appcore PRIVATE logging PkgConfig::WAYLAND PkgConfig::EPOXY ${CMAKE_DL_LIBS})
target_link_libraries(starloom PRIVATE app_wayland)
