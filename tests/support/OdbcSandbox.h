#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The test process's own ODBC configuration, made before the first ODBC call: the SQLite, PostgreSQL
// and MariaDB drivers, a trace of every call, and these data sources (under Wine only LibODBC, which
// the script that starts the test prepares, since the host's driver manager reads its configuration
// from the environment the process started with):
//   LibODBC     a SQLite file in the sandbox
//   LibNoFile   a SQLite file that does not exist and may not be created
//   PgLib       the test PostgreSQL cluster (login kiosk / kiosk-pass), when the tests run with one
//   MyLib       the test MariaDB server's utf8mb4 database (the same login), when there is one
//   MyLibGbk    its database in CHARACTER SET gbk, read over a gbk connection
//   PgStopped   a port on 127.0.0.1 where nothing listens
//   PgSilent    a port on 127.0.0.1 that accepts connections and never answers
//   PgSlow      the test cluster behind a relay that holds each connection for a moment
//   PgSlowDead  a relay that holds each connection for a moment and then closes it
//   PgHeldSilent, MyHeldSilent      the servers behind a relay that goes silent at the program's
//                                   first statement, in both directions
//   PgCutAtStatement, MyCutAtStatement      ... that closes the link at the first statement
//   PgCutInTheAnswer, MyCutInTheAnswer      ... that closes it a few KB into the answer
//   PgSlowLink, MySlowLink                  ... that holds each piece of the answer a moment
class OdbcSandbox {
public:
    static OdbcSandbox& Instance();

    static constexpr const char* kServerUser = "kiosk";
    static constexpr const char* kServerPassword = "kiosk-pass";

    // Called on the relays' thread as a connection to PgSlow or PgSlowDead arrives.
    void OnSlowAccept(std::function<void()> hook);
    bool HasPostgres() const { return postgresPort_.has_value(); }
    bool HasMariaDb() const { return mariaDbPort_.has_value(); }
    // Whether the data sources of the misbehaving links (PgStopped, PgSilent, PgSlowDead, and with the
    // servers the others) exist; not under Wine.
    bool HasLinks() const { return links_ != nullptr; }

    // The driver manager's trace since the last ClearTrace().
    std::string Trace() const;
    void ClearTrace() const;

    // Runs statements, in UTF-8, on a data source, one after another; throws EDatabaseError.
    static void Execute(const std::string& dataSource, const std::vector<std::string>& statements);

    // The library's three tables, emptied, with the given rows inserted.
    struct LibraryRows {
        std::vector<std::string> inserts;
        bool withVersionTable = true;
        std::string zizhuColumns = "zz_user char(6), zz_ip char(24)";
    };
    static void CreateLibrary(const std::string& dataSource, const LibraryRows& rows);

private:
    OdbcSandbox();
    ~OdbcSandbox();

    std::string SqliteFile() const;

    // The listener and the relays behind the misbehaving data sources.
    struct Links;

    std::string folder_;
    std::optional<int> postgresPort_;
    std::optional<int> mariaDbPort_;
    std::unique_ptr<Links> links_;
};

// Credentials for a data source: the servers' login for Pg* and My*, nothing for SQLite.
std::string UserFor(const std::string& dataSource);
std::string PasswordFor(const std::string& dataSource);
