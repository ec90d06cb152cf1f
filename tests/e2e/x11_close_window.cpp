// x11_close_window WINDOW: asks a window to close the way a window manager
// does, with a WM_DELETE_WINDOW client message, as xdotool 3.20160805 cannot
// (its windowclose destroys the window). Exits 1 when the window does not take
// WM_DELETE_WINDOW or the message cannot be sent, 2 on bad usage.

#include "xcb_client.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Whether the window lists `protocol` in its WM_PROTOCOLS, as a window
// manager checks before it sends the message.
bool takesProtocol(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t protocols,
                   xcb_atom_t protocol)
{
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == protocol)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    char *end = nullptr;
    const unsigned long id = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0' || id == 0) {
        std::fprintf(stderr, "usage: x11_close_window WINDOW_ID\n");
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(id);

    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "x11_close_window: cannot open the display\n");
        return 1;
    }
    const xcb_atom_t protocols = atomNamed(connection.get(), "WM_PROTOCOLS", true);
    const xcb_atom_t deleteWindow = atomNamed(connection.get(), "WM_DELETE_WINDOW", true);
    if (!takesProtocol(connection.get(), window, protocols, deleteWindow)) {
        std::fprintf(stderr, "x11_close_window: window %s does not take WM_DELETE_WINDOW\n",
                     argv[1]);
        return 1;
    }

    // No event mask: the message goes to the client that made the window.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&message));
    if (const ReplyPtr<xcb_generic_error_t> error{xcb_request_check(connection.get(), sent)}) {
        std::fprintf(stderr, "x11_close_window: X error %d sending to %s\n", error->error_code,
                     argv[1]);
        return 1;
    }
    return 0;
}
