/*
 * A relay listens on a loopback port, with an accept thread that polls the listener and starts one
 * thread per client. Each connection thread copies bytes both ways between its client and an
 * upstream port. The connection loop scans the client's bytes for the trigger names, then holds,
 * cuts, truncates or slows the traffic as the relay's action says. Each loop rechecks the atomic
 * stop flag after a poll or pause of at most 50 ms, so the destructor can set the flag and join
 * every thread.
 */
#include "Relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

// The longest a poll waits, which bounds how late a loop notices stop_.
constexpr int kPollMs = 50;
// How long a slow link holds each piece of an answer, and how large the pieces are.
constexpr auto kDelayEach = std::chrono::milliseconds(100);
constexpr std::size_t kSlowPiece = 4096;
// Far enough into an answer to be past its column descriptions, well before the end of a large result.
constexpr std::size_t kAnswerBeforeCut = 4096;
// Names that only the program's own statements hold, not the login or the driver's statements.
constexpr std::string_view kTriggers[] = {"ver_manage", "lib_zizhu"};

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// write may accept only part of the buffer, so this loops until everything is sent; a return of
// zero or less, such as from a closed peer, gives false.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const auto written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. A failure of
// bind, getsockname or listen aborts the process; the backlog is 8.
int BindLoopback(bool listening, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || (listening && ::listen(fd, 8) != 0))
        std::abort();
    port = ntohs(address.sin_port);
    return fd;
}

Relay::Relay(Options options) : options_(std::move(options))
{
    // The listener is bound before the thread starts, so Port() is valid as soon as the
    // constructor returns and the thread sees listener_ set.
    listener_ = BindLoopback(true, port_);
    acceptor_ = std::thread([this] { Accept(); });
}

Relay::~Relay()
{
    // The acceptor is joined first, so no thread is added to connections_ while it is walked; the
    // connection threads end within a poll interval of seeing stop_.
    stop_ = true;
    acceptor_.join();
    for (auto& connection : connections_)
        connection.join();
    ::close(listener_);
}

void Relay::OnAccept(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    onAccept_ = std::move(hook);
}

void Relay::Accept()
{
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The mutex guards onAccept_ against OnAccept from another thread. The hook runs under it
        // before the connection's thread starts, and so before any hold.
        std::lock_guard lock(mutex_);
        if (onAccept_)
            onAccept_();
        connections_.emplace_back([this, client] { Serve(client); });
    }
}

void Relay::Serve(int client)
{
    // Holds in 10 ms steps so that stop_ cuts the hold short; 700 ms takes 70 steps.
    for (auto held = std::chrono::milliseconds(0); held < options_.holdFirst && !stop_;
         held += std::chrono::milliseconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = Loopback(options_.upstreamPort);
    bool triggered = false;
    std::size_t answered = 0;
    std::string seen; // what the client sent lately, for a trigger split between two reads
    // When nothing listens upstream, the loop is skipped and both sockets are closed, so the
    // client sees its connection closed after the hold.
    if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        char buffer[16384];
        while (!stop_) {
            pollfd sockets[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(sockets, 2, kPollMs) < 0)
                break;
            // Hang-up and error flags are included so that a closed client is read; the read then
            // returns 0 and the loop ends.
            if (sockets[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
                const auto count = ::read(client, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                // PassOn never searches, and after the trigger the search stops; from then on the
                // action alone decides.
                if (!triggered && options_.action != Action::PassOn) {
                    seen.append(buffer, static_cast<std::size_t>(count));
                    triggered = std::any_of(std::begin(kTriggers), std::end(kTriggers), [&](std::string_view trigger) {
                        return seen.find(trigger) != std::string::npos;
                    });
                    // Keeps only the last 64 bytes, which is longer than either trigger, so a
                    // trigger split across two reads is still found; after 100 bytes, the first 36
                    // are dropped.
                    seen.erase(0, seen.size() > 64 ? seen.size() - 64 : 0);
                    if (triggered && options_.action == Action::HoldSilent)
                        return; // both sockets stay open, and nobody reads or writes them again
                    // Cut breaks before the write, so the bytes holding the trigger never reach
                    // the server.
                    if (triggered && options_.action == Action::Cut)
                        break;
                }
                if (!WriteAll(upstream, buffer, static_cast<std::size_t>(count)))
                    break;
            }
            if (sockets[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
                const bool slow = triggered && options_.action == Action::DelayEach;
                // A slow link reads at most 4096 bytes and sleeps 100 ms before passing them on,
                // so a 20 KB answer takes at least five pieces and half a second.
                auto count = ::read(upstream, buffer, slow ? kSlowPiece : sizeof buffer);
                if (count <= 0)
                    break;
                if (slow)
                    std::this_thread::sleep_for(kDelayEach);
                if (triggered && options_.action == Action::CutInTheAnswer) {
                    // Only bytes read after the trigger count. With 3000 already passed and 2000
                    // read, only 1096 are written; answered reaches 4096 and the loop ends.
                    count = std::min<ssize_t>(count, static_cast<ssize_t>(kAnswerBeforeCut - answered));
                    answered += static_cast<std::size_t>(count);
                }
                if (!WriteAll(client, buffer, static_cast<std::size_t>(count)) || answered >= kAnswerBeforeCut)
                    break;
            }
        }
    }
    ::close(upstream);
    ::close(client);
}
