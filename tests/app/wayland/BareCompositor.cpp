// A Wayland server that offers a compositor and an output but no layer shell, for the wallpaper's error
// path: a real compositor without the protocol. Listens on a socket of its own in $XDG_RUNTIME_DIR, prints
// the socket's name on one line once clients may connect, and serves until it is killed.
#include <wayland-server.h>

#include <cstdint>
#include <cstdio>

namespace {

// Clients bind the globals; this server answers no request on them (the wallpaper sends none before it
// gives up), and libwayland reports any that comes as a protocol error.
void bindCompositor(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, int(version), id);
    if (!resource) wl_client_post_no_memory(client);
}

void bindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, int(version), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_output_send_geometry(resource, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "bare",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, 640, 360, 60000);
    if (version >= 2) {
        wl_output_send_scale(resource, 1);
        wl_output_send_done(resource);
    }
}

} // namespace

int main() {
    wl_display* display = wl_display_create();
    const char* socket = display ? wl_display_add_socket_auto(display) : nullptr;
    if (!socket) {
        std::fprintf(stderr, "bare_compositor: cannot listen (is XDG_RUNTIME_DIR set?)\n");
        return 1;
    }
    wl_global_create(display, &wl_compositor_interface, 4, nullptr, bindCompositor);
    wl_global_create(display, &wl_output_interface, 2, nullptr, bindOutput);
    std::printf("%s\n", socket);
    std::fflush(stdout);
    wl_display_run(display);
    wl_display_destroy(display);
    return 0;
}
