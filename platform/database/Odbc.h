#pragma once

#include "Exceptions.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What a login tried: the data source and the login id, never the password.
struct LoginAttempt {
    std::string dataSource;
    std::string loginId;
};

// An error of the data layer: the driver's diagnostic text, with its SQLSTATE kept beside it, and for
// a failed login what it tried.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(std::string message, std::string sqlState = {})
        : Exception(std::move(message)), sqlState_(std::move(sqlState))
    {}
    const std::string& SqlState() const noexcept { return sqlState_; }
    const std::optional<LoginAttempt>& Login() const noexcept { return login_; }
    void SetLogin(LoginAttempt login) { login_ = std::move(login); }

private:
    std::string sqlState_;
    std::optional<LoginAttempt> login_;
};

// A thin owner of the ODBC handles. Texts cross the ODBC boundary as UTF-16 through the wide entry
// points, so that each driver converts from and to its database's own encoding; inside they are code
// page 936. This header keeps the ODBC headers (and on Windows, windows.h) out of the rest of the
// program; the calls themselves are in OdbcApi.h.
namespace Odbc {

// The ODBC connection handle (SQLHDBC) as the rest of the program passes it along.
using ConnectionHandle = void*;

// The text as the wide entry points take it.
std::u16string Wide(const std::string& text);

// A connection, and the thread of its own on which everything that waits for the server runs: the
// login, each statement and the disconnect. The caller waits for that thread for as long as it makes
// progress (it fetches rows, or the driver works on what arrives), but a server that sends nothing
// for too long ends in an error instead of holding the program; a slow link that still delivers
// finishes. The connection is then given up: the thread is left waiting on the server, later calls
// fail at once, and the handles are left to it rather than freed, since the driver holds them for as
// long as its call lasts.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Logs in to a data source with three separate texts; no connection string is ever built.
    void Connect(const std::string& dataSource, const std::string& user, const std::string& password,
                 std::chrono::seconds loginTimeout);
    bool Connected() const;

    // Runs the task on the connection's thread with the connection's handle and gives its result or
    // raises its error; "what" names the work in the error of a server that falls silent for longer
    // than the limit. The task must own everything it uses: after a time-out it may still run, or
    // never end.
    template <typename Result>
    Result Run(std::chrono::milliseconds limit, const std::string& what, std::function<Result(ConnectionHandle)> task)
    {
        auto outcome = std::make_shared<std::optional<Result>>();
        RunOnThread(limit, what, [outcome, task = std::move(task)](ConnectionHandle connection) {
            outcome->emplace(task(connection));
        });
        return std::move(**outcome);
    }

private:
    struct Shared;
    void RunOnThread(std::chrono::milliseconds limit, const std::string& what,
                     std::function<void(ConnectionHandle)> task);

    std::shared_ptr<Shared> shared_;
};

// How long a call may go without progress beyond the time-out it asks of the driver: a driver that
// enforces it ends first, with its own error; only a server that sends nothing at all meets this bound.
std::chrono::milliseconds WaitLimit(std::chrono::seconds timeout);

} // namespace Odbc
