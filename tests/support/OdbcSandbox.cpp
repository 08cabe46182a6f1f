/*
 * A process-wide ODBC test sandbox, built once on first use, whose platform constructor writes the
 * driver configuration, plus accessors for its SQLite file and driver-manager trace in the sandbox
 * folder and helpers that run SQL on a named data source. Execute creates the singleton before it
 * connects, so the configuration exists before any ODBC call. CreateLibrary builds a list of
 * statements and passes it to Execute. Server data sources are told from SQLite ones only by the
 * Pg or My prefix of their name.
 */
#include "OdbcSandbox.h"

#include "OdbcApi.h"

#include <QString>

#include <fstream>
#include <iterator>

namespace {

bool IsServer(const std::string& dataSource)
{
    // The prefix alone decides: "PgLib" and "MyLibGbk" are servers; "LibODBC" and "LibNoFile" are
    // not, so they get an empty login and narrow text.
    return dataSource.starts_with("Pg") || dataSource.starts_with("My");
}

} // namespace

OdbcSandbox& OdbcSandbox::Instance()
{
    // A function-local static is built on the first call, once even across threads, and destroyed
    // at process exit.
    static OdbcSandbox sandbox;
    return sandbox;
}

std::string OdbcSandbox::SqliteFile() const
{
    return folder_ + "/library.db";
}

std::string OdbcSandbox::Trace() const
{
    std::ifstream in(folder_ + "/trace.log", std::ios::binary);
    // Reads the whole file as bytes; when no trace file exists yet, the stream fails and the
    // result is empty.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void OdbcSandbox::ClearTrace() const
{
    // The unnamed stream opened with trunc creates or empties the file and closes it again at the
    // end of the statement.
    std::ofstream(folder_ + "/trace.log", std::ios::trunc);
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
    // The statements and the flag are captured by value, so the body holds its own copies; it
    // returns true only once every statement has been run and checked.
    connection.Run<bool>(std::chrono::seconds(120), "Executing", [statements, wide](Odbc::ConnectionHandle handle) {
        for (const auto& sql : statements) {
            Odbc::Statement statement(handle);
            SQLRETURN result;
            if (wide) {
                // Converted through QString to UTF-16; the length is in code units, so a character
                // beyond the Basic Multilingual Plane counts as two.
                auto utf16 = QString::fromStdString(sql).toStdU16String();
                result = SQLExecDirectW(statement.Handle(), reinterpret_cast<SQLWCHAR*>(utf16.data()),
                                        static_cast<SQLINTEGER>(utf16.size()));
            } else {
                // A copy, because SQLExecDirect takes a non-const pointer; its length is in bytes.
                auto utf8 = sql;
                result = SQLExecDirect(statement.Handle(), reinterpret_cast<SQLCHAR*>(utf8.data()),
                                       static_cast<SQLINTEGER>(utf8.size()));
            }
            // SQL_NO_DATA, which ODBC returns for a searched update or delete that touches no
            // rows, is not treated as an error.
            if (result != SQL_NO_DATA)
                statement.Check(result, "Executing");
        }
        return true;
    });
}

void OdbcSandbox::CreateLibrary(const std::string& dataSource, const LibraryRows& rows)
{
    // Drops come first, so the list can run again on a data source that already has the tables;
    // "if exists" keeps them from failing on a fresh one.
    std::vector<std::string> statements = {
        "drop table if exists lib_zizhu",
        "drop table if exists lib_user",
        "drop table if exists ver_manage",
        "create table lib_zizhu (" + rows.zizhuColumns + ")",
        "create table lib_user (us_code char(6), us_pass char(6))",
    };
    // Without the version table, ver_manage stays dropped, so a test sees the library with that
    // table missing.
    if (rows.withVersionTable)
        statements.push_back("create table ver_manage (vm_mess varchar(60))");
    // The inserts run last, after every table exists, in the order the caller gave them.
    statements.insert(statements.end(), rows.inserts.begin(), rows.inserts.end());
    Execute(dataSource, statements);
}

std::string UserFor(const std::string& dataSource)
{
    // SQLite sources get empty strings for both user and password.
    return IsServer(dataSource) ? OdbcSandbox::kServerUser : "";
}

std::string PasswordFor(const std::string& dataSource)
{
    return IsServer(dataSource) ? OdbcSandbox::kServerPassword : "";
}
