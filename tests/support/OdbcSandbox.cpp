#include "OdbcSandbox.h"

#include "OdbcApi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string FolderFile(const QTemporaryDir& folder, const char* name)
{
    return folder.filePath(name).toStdString();
}

// A socket bound to a free port of 127.0.0.1; listening or not.
int BindLoopback(bool listening, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || (listening && ::listen(fd, 8) != 0))
        std::abort();
    port = ntohs(address.sin_port);
    return fd;
}

std::optional<int> ReadServerPort(const char* stateVariable)
{
    const char* state = std::getenv(stateVariable);
    if (state == nullptr)
        return std::nullopt;
    std::ifstream in(std::string(state) + "/port");
    int port = 0;
    if (!(in >> port))
        return std::nullopt;
    return port;
}

std::string PostgresSource(const std::string& name, int port)
{
    return "[" + name + "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + std::to_string(port) +
           "\nDatabase=library\n\n";
}

std::string MariaDbSource(const std::string& name, int port, const char* database, const char* charset)
{
    return "[" + name + "]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=" + std::to_string(port) +
           "\nDatabase=" + database + "\nCharset=" + charset + "\n\n";
}

bool IsServer(const std::string& dataSource)
{
    return dataSource.starts_with("Pg") || dataSource.starts_with("My");
}

} // namespace

OdbcSandbox& OdbcSandbox::Instance()
{
    static OdbcSandbox sandbox;
    return sandbox;
}

OdbcSandbox::OdbcSandbox()
    : postgresPort_(ReadServerPort("KIOSK_TEST_PG_STATE")), mariaDbPort_(ReadServerPort("KIOSK_TEST_MARIADB_STATE"))
{
    int stoppedPort = 0;
    ::close(BindLoopback(false, stoppedPort)); // free again: nothing listens there
    int silentPort = 0;
    silentListener_ = BindLoopback(true, silentPort); // the kernel accepts; nobody ever answers
    const auto relay = [this](const std::string& name, int upstreamPort, Relay::Action action,
                              std::chrono::milliseconds holdFirst = {}) {
        relays_[name] = std::make_unique<Relay>(Relay::Options{upstreamPort, holdFirst, action});
        return relays_[name]->Port();
    };
    constexpr std::chrono::milliseconds kHold(700);

    std::string sources = "[LibODBC]\nDriver=SQLite3\nDatabase=" + SqliteFile() + "\n\n" +
                          PostgresSource("PgStopped", stoppedPort) + PostgresSource("PgSilent", silentPort) +
                          PostgresSource("PgSlowDead", relay("PgSlowDead", stoppedPort, Relay::Action::PassOn, kHold));
    if (postgresPort_) {
        sources += PostgresSource("PgLib", *postgresPort_) +
                   PostgresSource("PgSlow", relay("PgSlow", *postgresPort_, Relay::Action::PassOn, kHold));
    }
    if (mariaDbPort_) {
        sources += MariaDbSource("MyLib", *mariaDbPort_, "library", "utf8mb4") +
                   MariaDbSource("MyLibGbk", *mariaDbPort_, "library_gbk", "gbk");
    }
    for (const auto& [suffix, action] :
         std::vector<std::pair<std::string, Relay::Action>>{{"HeldSilent", Relay::Action::HoldSilent},
                                                            {"CutAtStatement", Relay::Action::Cut},
                                                            {"CutInTheAnswer", Relay::Action::CutInTheAnswer}}) {
        if (postgresPort_)
            sources += PostgresSource("Pg" + suffix, relay("Pg" + suffix, *postgresPort_, action));
        if (mariaDbPort_)
            sources += MariaDbSource("My" + suffix, relay("My" + suffix, *mariaDbPort_, action), "library", "utf8mb4");
    }

    // The drivers stay loaded until the process ends, so that a leak report names the driver it
    // belongs to rather than whatever the loader later put at the same address.
    std::ofstream(FolderFile(folder_, "odbcinst.ini"))
        << "[ODBC]\nTrace=Yes\nTraceFile=" << FolderFile(folder_, "trace.log") << "\n\n"
        << "[SQLite3]\nDriver=libsqlite3odbc.so\nDontDLClose=1\n\n"
        << "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\nDontDLClose=1\n\n"
        << "[MariaDB Unicode]\nDriver=libmaodbc.so\nDontDLClose=1\n";
    std::ofstream(FolderFile(folder_, "odbc.ini")) << sources;
    ::setenv("ODBCSYSINI", folder_.path().toLocal8Bit().constData(), 1);
    ::setenv("ODBCINI", FolderFile(folder_, "odbc.ini").c_str(), 1);
}

void OdbcSandbox::OnSlowAccept(std::function<void()> hook)
{
    for (const char* name : {"PgSlow", "PgSlowDead"}) {
        if (const auto it = relays_.find(name); it != relays_.end())
            it->second->OnAccept(hook);
    }
}

std::string OdbcSandbox::SqliteFile() const
{
    return FolderFile(folder_, "library.db");
}

std::string OdbcSandbox::Trace() const
{
    std::ifstream in(FolderFile(folder_, "trace.log"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void OdbcSandbox::ClearTrace() const
{
    std::ofstream(FolderFile(folder_, "trace.log"), std::ios::trunc);
}

void OdbcSandbox::Execute(const std::string& dataSource, const std::vector<std::string>& statements)
{
    Instance(); // the data sources exist from here on
    Odbc::Connection connection;
    connection.Connect(dataSource, UserFor(dataSource), PasswordFor(dataSource), std::chrono::seconds(10));
    // The SQLite driver has no wide entry points, and the driver manager's conversion for it breaks
    // characters beyond the Basic Multilingual Plane; it takes UTF-8 as it stands. The servers' drivers
    // take wide text, which they convert to their connection's character set.
    const bool wide = IsServer(dataSource);
    connection.Run<bool>(std::chrono::seconds(120), "Executing", [statements, wide](Odbc::ConnectionHandle handle) {
        for (const auto& sql : statements) {
            Odbc::Statement statement(handle);
            auto utf16 = QString::fromStdString(sql).toStdU16String();
            auto utf8 = sql;
            const auto result = wide ? SQLExecDirectW(statement.Handle(), reinterpret_cast<SQLWCHAR*>(utf16.data()),
                                                      static_cast<SQLINTEGER>(utf16.size()))
                                     : SQLExecDirect(statement.Handle(), reinterpret_cast<SQLCHAR*>(utf8.data()),
                                                     static_cast<SQLINTEGER>(utf8.size()));
            if (result != SQL_NO_DATA)
                statement.Check(result, "Executing");
        }
        return true;
    });
}

void OdbcSandbox::CreateLibrary(const std::string& dataSource, const LibraryRows& rows)
{
    std::vector<std::string> statements = {
        "drop table if exists lib_zizhu",
        "drop table if exists lib_user",
        "drop table if exists ver_manage",
        "create table lib_zizhu (" + rows.zizhuColumns + ")",
        "create table lib_user (us_code char(6), us_pass char(6))",
    };
    if (rows.withVersionTable)
        statements.push_back("create table ver_manage (vm_mess varchar(60))");
    statements.insert(statements.end(), rows.inserts.begin(), rows.inserts.end());
    Execute(dataSource, statements);
}

std::string UserFor(const std::string& dataSource)
{
    return IsServer(dataSource) ? OdbcSandbox::kServerUser : "";
}

std::string PasswordFor(const std::string& dataSource)
{
    return IsServer(dataSource) ? OdbcSandbox::kServerPassword : "";
}
