// x11_strut_panel HEIGHT: a panel along the bottom edge of the screen, HEIGHT
// pixels high and coloured PanelColour, as a desktop's task bar is: a dock
// window that reserves its strip with _NET_WM_STRUT_PARTIAL and
// _NET_WM_STRUT, so that the window manager leaves that strip out of the work
// area. Prints "panel mapped" once it is on the screen and stays until it is
// killed or the display goes.
// Exits 1 when the display cannot be opened, 2 on bad usage.

#include "xcb_client.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

template <std::size_t N>
void setProperty(xcb_connection_t *connection, xcb_window_t window, const char *name,
                 xcb_atom_t type, const std::uint32_t (&values)[N])
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atomNamed(connection, name, false), type, 32, N, values);
}

// #2050A0 as a pixel of a 24-bit true-colour screen, as Xvfb's is: no
// window of the tests shows it.
constexpr std::uint32_t PanelColour = 0x2050a0;

} // namespace

int main(int argc, char *argv[])
{
    char *end = nullptr;
    const long height = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0' || height <= 0 || height > 1000) {
        std::fprintf(stderr, "usage: x11_strut_panel HEIGHT\n");
        return 2;
    }

    int screenNumber = 0;
    Connection connection(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "x11_strut_panel: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t &screen = *screens.data;
    const auto strip = static_cast<std::uint16_t>(height);
    const std::uint16_t width = screen.width_in_pixels;
    const auto top = static_cast<std::int16_t>(screen.height_in_pixels - strip);

    const xcb_window_t window = xcb_generate_id(connection.get());
    const std::uint32_t attributes[] = {PanelColour, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, screen.root, 0, top, width,
                      strip, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, attributes);
    const char title[] = "Cestomer test panel";
    xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    // Where it asks to be, and of that size: without these hints a window
    // manager places it as it likes. Flags (user and program position and
    // size, least and largest size), place, size, least size, largest size.
    const std::uint32_t flags = 1 | 2 | 4 | 8 | 16 | 32;
    const auto y = static_cast<std::uint32_t>(top);
    const std::uint32_t sizeHints[18] = {flags, 0, y, width, strip, width, strip, width, strip};
    setProperty(connection.get(), window, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, sizeHints);
    const std::uint32_t dock[] = {atomNamed(connection.get(), "_NET_WM_WINDOW_TYPE_DOCK", false)};
    setProperty(connection.get(), window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, dock);
    // Left, right, top, bottom; then each side's span: the bottom's is the
    // whole width.
    const std::uint32_t partial[] = {0, 0, 0, strip, 0, 0, 0, 0, 0, 0, 0, width - 1u};
    setProperty(connection.get(), window, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, partial);
    const std::uint32_t strut[] = {0, 0, 0, strip};
    setProperty(connection.get(), window, "_NET_WM_STRUT", XCB_ATOM_CARDINAL, strut);
    xcb_map_window(connection.get(), window);
    xcb_flush(connection.get());

    bool announced = false;
    while (const ReplyPtr<xcb_generic_event_t> event{xcb_wait_for_event(connection.get())}) {
        if (!announced && (event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            std::printf("panel mapped\n");
            std::fflush(stdout);
            announced = true;
        }
    }
    return 0;
}
