// On X11 a window manager that follows the Extended Window Manager Hints tells the frame it will give
// a window before the window is mapped, when asked with _NET_REQUEST_FRAME_EXTENTS: it sets the
// window's _NET_FRAME_EXTENTS.
#include <QGuiApplication>
#include <QMargins>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// How long to wait for the window manager's answer.
constexpr auto kAnswerWait = std::chrono::seconds(2);

template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit items of a property, or nothing when it is not set.
std::optional<std::vector<std::uint32_t>> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                                   xcb_atom_t type)
{
    const ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr),
        &std::free);
    if (reply == nullptr || reply->format != 32 || reply->type != type)
        return std::nullopt;
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

std::optional<QMargins> FrameMarginsFromWindowManager(QWidget& window)
{
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) // another platform, such as the tests' offscreen one
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // A window manager that follows the hints says so on the root window.
    const auto check = Property(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    const auto supported = Property(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (!check || check->empty() || !supported ||
        std::find(supported->begin(), supported->end(), request) == supported->end())
        return std::nullopt;

    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    const auto until = std::chrono::steady_clock::now() + kAnswerWait;
    do {
        if (const auto margins = Property(connection, id, extents, XCB_ATOM_CARDINAL); margins && margins->size() == 4)
            return QMargins(static_cast<int>((*margins)[0]), static_cast<int>((*margins)[2]),
                            static_cast<int>((*margins)[1]), static_cast<int>((*margins)[3]));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}
