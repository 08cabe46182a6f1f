/*
 * Runs each ODBC call that waits for a server on a thread owned by its connection, and converts
 * texts between code page 936 and the UTF-16 that the wide entry points take. A connection and its
 * thread meet in Shared. RunOnThread posts one task with a ticket. Serve takes the task, runs it
 * with the connection handle and counts it finished. Meanwhile the caller samples the thread's
 * progress counter and processor time, and gives the connection up once both stand still past the
 * limit. Live connections share one environment handle, and Check turns a failed return into
 * EDatabaseError.
 */
#include "Cp936.h"
#include "DriverLocale.h"
#include "OdbcApi.h"
#include "ThreadActivity.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Odbc {
namespace {

// A disconnect waits for a silent server no longer than this.
constexpr std::chrono::seconds kDisconnectLimit(5);
// How often a wait looks whether the connection's thread has made progress.
constexpr std::chrono::milliseconds kProgressCheck(100);

// The progress counter of the connection whose thread this is.
thread_local std::atomic<std::uint64_t>* tProgress = nullptr;

// Owns the ODBC environment handle, set to ODBC 3 behaviour; copying is deleted so that only one
// object frees the handle.
class Environment {
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    SQLHENV Handle() const { return handle_; }

private:
    SQLHENV handle_ = SQL_NULL_HENV;
};

// One environment for the process, created when the first connection needs it.
std::shared_ptr<Environment> SharedEnvironment()
{
    // The weak pointer lets the environment be freed when the last connection holding it goes; a
    // later connection then creates a fresh one under the same lock.
    static std::mutex mutex;
    static std::weak_ptr<Environment> shared;
    std::lock_guard lock(mutex);
    auto environment = shared.lock();
    if (!environment) {
        environment = std::make_shared<Environment>();
        shared = environment;
    }
    return environment;
}

SQLWCHAR* Text(std::u16string& text)
{
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

// Lengths are always given: unixODBC reads past the end of a zero-terminated wide text (SQL_NTS)
// while converting it for a driver.
SQLSMALLINT Length(const std::u16string& text)
{
    return static_cast<SQLSMALLINT>(text.size());
}

long long WholeSeconds(std::chrono::milliseconds duration)
{
    // Rounds up, so a limit of 5500 ms is reported as 6 seconds rather than 5.
    return std::chrono::ceil<std::chrono::seconds>(duration).count();
}

} // namespace

void ReportProgress()
{
    if (tProgress != nullptr)
        ++*tProgress;
}

std::u16string Wide(const std::string& text)
{
    return Cp936::ToUnicode(text).toStdU16String();
}

std::string Narrow(const SQLWCHAR* text, std::size_t length)
{
    return Cp936::FromUnicodeExtended(
        QStringView(reinterpret_cast<const char16_t*>(text), static_cast<qsizetype>(length)));
}

std::string NarrowWritten(const SQLWCHAR* buffer, SQLSMALLINT reported)
{
    // Takes the smaller of the reported length and the distance to the first zero: a driver
    // reporting 40 bytes for 20 characters gives 20, and a negative report counts as 0.
    const auto written = std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(buffer));
    return Narrow(buffer, std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(reported, 0)), written));
}

void Check(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* what)
{
    if (SQL_SUCCEEDED(result))
        return;
    // Five SQLSTATE characters and a zero; the message buffer likewise keeps one place for the
    // zero beyond the length passed to the driver.
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT length = 0;
    // With a null handle there is nothing to ask, so only the fallback text naming the call is
    // raised.
    if (handle != SQL_NULL_HANDLE &&
        SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, 1, state, &native, message, SQL_MAX_MESSAGE_LENGTH, &length)))
        throw EDatabaseError(NarrowWritten(message, length), Narrow(state, 5));
    throw EDatabaseError(std::string(what) + " failed");
}

std::chrono::milliseconds WaitLimit(std::chrono::seconds timeout)
{
    // Adds a sixth of the time-out, but at least one second: 30 s gives 35 s, 3 s gives 4 s, and 0
    // s gives 1 s.
    return timeout + std::max<std::chrono::milliseconds>(std::chrono::seconds(1), timeout / 6);
}

Environment::Environment()
{
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_), SQL_HANDLE_ENV, SQL_NULL_HANDLE,
          "Allocating the ODBC environment");
    const auto result = SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // The destructor does not run when the constructor throws, so the handle is freed here.
    if (!SQL_SUCCEEDED(result)) {
        SQLFreeHandle(SQL_HANDLE_ENV, handle_);
        throw EDatabaseError("Setting the ODBC version failed");
    }
}

Environment::~Environment()
{
    SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

// What the connection and its thread share. The thread holds it too, so that a thread left waiting on
// a server keeps the handles it uses alive.
struct Connection::Shared {
    std::shared_ptr<Environment> environment;
    SQLHDBC handle = SQL_NULL_HDBC;

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void(ConnectionHandle)> task;
    std::exception_ptr error; // of the task that finished last
    std::uint64_t posted = 0;
    std::uint64_t finished = 0;
    bool connected = false;
    bool givenUp = false;
    bool stopping = false;
    std::atomic<std::uint64_t> progress{0};
    std::thread thread;

    // What shows that the thread is getting somewhere: what its task reported, and the processor
    // time it has used, which grows while a driver takes in and works on what a server sends and
    // stands still while it waits for a server that sends nothing.
    std::pair<std::uint64_t, std::optional<std::uint64_t>> Activity()
    {
        // The caller compares the pair as a whole; where the processor time is empty, only the
        // counter can show progress.
        return {progress.load(), ProcessorTimeOf(thread)};
    }

    static void Serve(std::shared_ptr<Shared> shared)
    {
        // Points ReportProgress, which tasks call on this thread, at this connection's counter.
        tProgress = &shared->progress;
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->changed.wait(lock, [&] { return shared->stopping || shared->task; });
            // A posted task runs even when stopping is set; the thread returns only when nothing
            // is left to run.
            if (!shared->task)
                return;
            auto task = std::move(shared->task);
            // A moved-from function is not guaranteed to be empty, so the slot is cleared;
            // otherwise the wait above could take it for a new task.
            shared->task = nullptr;
            // Released while the task runs, so that the caller's wait_for can wake and sample
            // activity.
            lock.unlock();
            std::exception_ptr error;
            try {
                task(shared->handle);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            // Stored before finished is raised, so the caller reads it under the same lock once
            // its ticket is reached.
            shared->error = error;
            ++shared->finished;
            shared->changed.notify_all();
        }
    }
};

Connection::Connection() : shared_(std::make_shared<Shared>())
{
    // Done before the connection handle is allocated, since the driver manager reads the locale at
    // that point.
    UseUtf8CharacterTypes();
    shared_->environment = SharedEnvironment();
    Check(SQLAllocHandle(SQL_HANDLE_DBC, shared_->environment->Handle(), &shared_->handle), SQL_HANDLE_ENV,
          shared_->environment->Handle(), "Allocating an ODBC connection");
    // The thread gets its own copy of the shared pointer, so Shared outlives this object when the
    // thread is detached.
    shared_->thread = std::thread(&Shared::Serve, shared_);
}

Connection::~Connection()
{
    try {
        // Read on this thread before posting, so the task disconnects only a connection that
        // Connect completed.
        const bool connected = Connected();
        RunOnThread(kDisconnectLimit, "Disconnecting", [connected](ConnectionHandle connection) {
            if (connected)
                SQLDisconnect(connection);
            SQLFreeHandle(SQL_HANDLE_DBC, connection);
        });
    } catch (...) {
        // A connection given up, or a disconnect that does not end: the thread keeps what it holds.
    }
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->changed.notify_all();
    const bool givenUp = shared_->givenUp;
    lock.unlock();
    // A given-up thread may never return from the driver, so it is detached rather than joined;
    // its own pointer keeps Shared alive.
    if (givenUp)
        shared_->thread.detach();
    else
        shared_->thread.join();
}

bool Connection::Connected() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->connected;
}

void Connection::RunOnThread(std::chrono::milliseconds limit, const std::string& what,
                             std::function<void(ConnectionHandle)> task)
{
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    // Fails at once: the thread may still be inside the driver with the handle.
    if (shared.givenUp)
        throw EDatabaseError(what + ": the connection to the database was given up earlier, when the server stopped "
                                    "answering");
    shared.task = std::move(task);
    // A task is done once finished reaches its ticket.
    const auto ticket = ++shared.posted;
    shared.changed.notify_all();
    auto seen = shared.Activity();
    auto quietSince = std::chrono::steady_clock::now();
    // Waking at least every 100 ms lets the loop sample activity. The limit counts from the last
    // change seen, not from posting, so a task that keeps making progress may run for any length
    // of time.
    while (!shared.changed.wait_for(lock, std::min(limit, kProgressCheck), [&] { return shared.finished >= ticket; })) {
        const auto now = std::chrono::steady_clock::now();
        if (auto activity = shared.Activity(); activity != seen) {
            seen = activity;
            quietSince = now;
        } else if (now - quietSince >= limit) {
            // Set under the lock before throwing, so later calls and the destructor see it; the
            // task is left to the thread.
            shared.givenUp = true;
            throw EDatabaseError(what + ": the database server has sent nothing for " +
                                     std::to_string(WholeSeconds(limit)) +
                                     " seconds; the connection to it has been given up",
                                 "HYT00");
        }
    }
    // Exchanged to null, so only the call whose task failed raises the error.
    if (shared.error)
        std::rethrow_exception(std::exchange(shared.error, nullptr));
}

void Connection::Connect(const std::string& dataSource, const std::string& user, const std::string& password,
                         std::chrono::seconds loginTimeout)
{
    // Set on the caller's thread before the login is posted; the driver applies it during
    // SQLConnectW.
    Check(SQLSetConnectAttrW(shared_->handle, SQL_ATTR_LOGIN_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout.count())), 0),
          SQL_HANDLE_DBC, shared_->handle, "Setting the login time-out");
    // The texts are converted here and owned by the task, which may outlive this call; the lambda
    // is mutable because Text needs non-const data.
    RunOnThread(WaitLimit(loginTimeout), "Connecting",
                [dsn = Wide(dataSource), uid = Wide(user), pwd = Wide(password)](ConnectionHandle connection) mutable {
                    Check(
                        SQLConnectW(connection, Text(dsn), Length(dsn), Text(uid), Length(uid), Text(pwd), Length(pwd)),
                        SQL_HANDLE_DBC, connection, "Connecting");
                });
    // Reached only when the login succeeded, since RunOnThread rethrows the task's error or throws
    // on a time-out.
    std::lock_guard lock(shared_->mutex);
    shared_->connected = true;
}

Statement::Statement(ConnectionHandle connection)
{
    // Errors are read from the connection handle, since no statement handle exists yet.
    Odbc::Check(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle_), SQL_HANDLE_DBC, connection,
                "Allocating a statement");
}

Statement::~Statement()
{
    SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

void Statement::Check(SQLRETURN result, const char* what) const
{
    Odbc::Check(result, SQL_HANDLE_STMT, handle_, what);
}

} // namespace Odbc
