// Times a program as a person sees it, from outside, on the X display in DISPLAY (a private Xvfb):
// it starts the program and watches what reaches the screen through the DAMAGE extension.
//   splash  the first window's first paint (the splash, while the connection is made): the drawing
//           it has received since it was mapped covers half of its area
//   viewer  the second window mapped (the viewer, once both statements have run)
//   time    the grid painted: once the viewer has painted, the access code is typed into it, Tab moves
//           to 验证 and Space presses it, as a person does (XTEST); the grid has painted once a
//           third of the window's pixels differ from its picture before the keys (a caret, a button
//           pressed or the window made active change far fewer)
//   peak    the program's peak resident memory, from the kernel (wait4)
// all in seconds from the start, on one line "measured: ...", which bench_compare reads.
//   bench_screen_timer ACCESS_CODE PROGRAM [ARGUMENT...]
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr xcb_keysym_t kTab = 0xff09;
constexpr xcb_keysym_t kSpace = 0x20;
constexpr auto kGiveUpAfter = std::chrono::seconds(120);

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyOf = std::unique_ptr<Reply, FreeReply>;

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot open the display in DISPLAY");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const auto* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || !damage->present)
            throw std::runtime_error("the display has no DAMAGE extension");
        damageEvent_ = damage->first_event;
        ReplyOf<xcb_damage_query_version_reply_t>(
            xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
    }
    ~Display() { xcb_disconnect(connection_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    xcb_connection_t* Connection() const { return connection_; }
    uint8_t DamageEvent() const { return damageEvent_; }

    // Reports every drawing on a window, rectangle by rectangle.
    void WatchDrawing(xcb_window_t window)
    {
        xcb_damage_create(connection_, xcb_generate_id(connection_), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(connection_);
    }

    // Types keys into a window as a keyboard would: the window gets the input focus first.
    void Type(xcb_window_t window, const std::vector<xcb_keysym_t>& keys)
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        for (const auto key : keys) {
            const auto code = KeyCode(key);
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(connection_);
    }

    // The window's pixels as they are on the screen.
    std::vector<uint32_t> Picture(xcb_window_t window, int width, int height)
    {
        ReplyOf<xcb_get_image_reply_t> image(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
                                nullptr));
        if (!image)
            return {};
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        return std::vector<uint32_t>(pixels, pixels + xcb_get_image_data_length(image.get()) / 4);
    }

    ReplyOf<xcb_generic_event_t> Next(std::chrono::milliseconds wait)
    {
        if (auto* event = xcb_poll_for_event(connection_))
            return ReplyOf<xcb_generic_event_t>(event);
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(wait.count()));
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("the display closed the connection");
        return ReplyOf<xcb_generic_event_t>(xcb_poll_for_event(connection_));
    }

private:
    xcb_keycode_t KeyCode(xcb_keysym_t wanted)
    {
        const auto* setup = xcb_get_setup(connection_);
        const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        ReplyOf<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr));
        const auto* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int key = 0; key < count; ++key) {
            if (symbols[key * mapping->keysyms_per_keycode] == wanted)
                return static_cast<xcb_keycode_t>(setup->min_keycode + key);
        }
        throw std::runtime_error("no key gives the keysym " + std::to_string(wanted));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    uint8_t damageEvent_ = 0;
};

// A top-level window of the program: its size and the area drawn since it was mapped.
struct Window {
    int width = 0;
    int height = 0;
    long drawn = 0;
    bool PaintedWhole() const { return drawn * 2 >= static_cast<long>(width) * height && drawn > 0; }
};

bool MostlyChanged(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after)
{
    if (before.size() != after.size() || before.empty())
        return false;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i];
    return changed * 3 >= before.size();
}

double Since(Clock::time_point start, Clock::time_point now)
{
    return std::chrono::duration<double>(now - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    pid_t program = -1;
    try {
        Display display;
        std::vector<xcb_keysym_t> keys;
        for (const char* c = argv[1]; *c != '\0'; ++c)
            keys.push_back(static_cast<unsigned char>(*c)); // Latin-1 keysyms are the characters
        keys.push_back(kTab);
        keys.push_back(kSpace);

        const auto start = Clock::now();
        program = ::fork();
        if (program == 0) {
            std::freopen("/dev/null", "w", stdout);
            ::execvp(argv[2], argv + 2);
            ::_exit(127);
        }
        std::map<xcb_window_t, Window> windows;
        std::vector<xcb_window_t> mapped; // in the order they were mapped
        std::optional<double> splash, viewer, grid;
        std::vector<uint32_t> beforeTheKeys;
        while (!grid) {
            if (Clock::now() - start > kGiveUpAfter)
                throw std::runtime_error("the grid did not show within two minutes");
            int status = 0;
            if (::waitpid(program, &status, WNOHANG) == program)
                throw std::runtime_error("the program ended before its grid showed");
            const auto event = display.Next(std::chrono::milliseconds(50));
            if (!event)
                continue;
            const auto now = Clock::now();
            const auto type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
                windows[created->window] = Window{created->width, created->height, 0};
                display.WatchDrawing(created->window);
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                if (const auto it = windows.find(configured->window); it != windows.end()) {
                    it->second.width = configured->width;
                    it->second.height = configured->height;
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                if (windows.count(map->window) == 0)
                    continue;
                windows[map->window].drawn = 0;
                mapped.push_back(map->window);
                if (mapped.size() == 2)
                    viewer = Since(start, now);
            } else if (type == display.DamageEvent() + XCB_DAMAGE_NOTIFY) {
                const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
                const auto it = windows.find(damage->drawable);
                if (it == windows.end() || mapped.empty())
                    continue;
                auto& window = it->second;
                window.drawn += static_cast<long>(damage->area.width) * damage->area.height;
                if (!window.PaintedWhole())
                    continue;
                if (damage->drawable == mapped.front() && !splash) {
                    splash = Since(start, now);
                } else if (mapped.size() >= 2 && damage->drawable == mapped[1]) {
                    if (beforeTheKeys.empty()) {
                        beforeTheKeys = display.Picture(mapped[1], window.width, window.height);
                        display.Type(mapped[1], keys);
                    } else if (MostlyChanged(beforeTheKeys, display.Picture(mapped[1], window.width, window.height))) {
                        grid = Since(start, now);
                    }
                }
            }
        }
        ::kill(program, SIGTERM);
        int status = 0;
        rusage usage{};
        ::wait4(program, &status, 0, &usage);
        std::printf("measured: time=%.4f splash=%.4f viewer=%.4f peak=%.1f\n", *grid, splash.value_or(0),
                    viewer.value_or(0), static_cast<double>(usage.ru_maxrss) / 1024.0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_screen_timer: %s\n", error.what());
        if (program > 0) {
            ::kill(program, SIGKILL);
            ::waitpid(program, nullptr, 0);
        }
        return 1;
    }
    return 0;
}
