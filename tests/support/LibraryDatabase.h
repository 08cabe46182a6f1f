#pragma once

#include "Database.h"
#include "OdbcSandbox.h"

#include <QTest>

#include <functional>
#include <tuple>

// The connection "LibDB" of the default session, open on one of the sandbox's data sources.
class LibraryDatabase {
public:
    explicit LibraryDatabase(const std::string& dataSource, unsigned statementTimeout = 30) : database_(nullptr)
    {
        database_.AliasName = dataSource;
        database_.DatabaseName = "LibDB";
        database_.LoginPrompt = false;
        database_.StatementTimeout = statementTimeout;
        database_.Params.Add("USER NAME=" + UserFor(dataSource));
        database_.Params.Add("PASSWORD=" + PasswordFor(dataSource));
        database_.Open();
    }

private:
    TDatabase database_;
};

// Adds one row per driver to a data table: SQLite always, PostgreSQL and MariaDB when the tests have
// their servers (CTest starts them).
inline void AddDriverRows(const char* name, const std::function<void(QTestData&)>& columns)
{
    const auto& sandbox = OdbcSandbox::Instance();
    const std::tuple<const char*, const char*, bool> drivers[] = {{"LibODBC", "SQLite", true},
                                                                  {"PgLib", "PostgreSQL", sandbox.HasPostgres()},
                                                                  {"MyLib", "MariaDB", sandbox.HasMariaDb()}};
    for (const auto& [dataSource, driver, available] : drivers) {
        if (!available)
            continue;
        auto& row = QTest::addRow("%s, %s", driver, name) << QString(dataSource);
        columns(row);
    }
}
