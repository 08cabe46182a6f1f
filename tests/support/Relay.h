#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A socket bound to a free port of 127.0.0.1, listening or not; aborts when there is none.
int BindLoopback(bool listening, int& port);

// A relay on 127.0.0.1 between a driver and a server, for the tests' misbehaving links. Each
// connection is served on a thread of its own: optionally held for a moment first, then passed on to
// the upstream port (or closed when nothing listens there). Once the client sends one of the trigger
// texts (one of the program's statements, after the login and the driver's own statements), the
// relay does what it was made for.
class Relay {
public:
    enum class Action {
        PassOn,         // nothing: the trigger is not looked for
        HoldSilent,     // neither side hears anything more; the connection stays open
        Cut,            // both sides are closed before the statement reaches the server
        CutInTheAnswer, // the statement goes through; both sides are closed a few KB into the answer
        DelayEach,      // from the statement on, each piece of the answer is held a moment before it goes on
    };

    struct Options {
        int upstreamPort = 0;
        std::chrono::milliseconds holdFirst{0};
        Action action = Action::PassOn;
    };

    explicit Relay(Options options);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int Port() const { return port_; }
    // Called on the relay's thread as each connection arrives, before it is held.
    void OnAccept(std::function<void()> hook);

private:
    void Accept();
    void Serve(int client);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::function<void()> onAccept_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};
