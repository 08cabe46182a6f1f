#pragma once

// What the floor programs share: the bare ODBC calls any program makes to read a result, with no
// layer of ours. Text is read wide (SQL_C_WCHAR), as any program must that leaves the decoding of a
// database's text to its driver, in blocks of the same size as ours.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <vector>

namespace Floor {

inline constexpr SQLULEN kRowsPerBlock = 1024;

// An environment and a connection, logged in to a data source with a user and a password; freed at
// the end.
class Connection {
public:
    Connection(const char* dataSource, const char* user, const char* password)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        connected_ =
            SQL_SUCCEEDED(SQLConnect(dbc_, Text(dataSource), SQL_NTS, Text(user), SQL_NTS, Text(password), SQL_NTS));
    }
    ~Connection()
    {
        if (connected_)
            SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Connected() const { return connected_; }
    SQLHDBC Handle() const { return dbc_; }

private:
    static SQLCHAR* Text(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

// Each column's values as the driver gave them, at the column's width.
struct Columns {
    std::vector<std::size_t> widths;
    std::vector<std::vector<SQLWCHAR>> values;
    std::vector<std::vector<SQLLEN>> lengths;
    std::size_t rows = 0;
    bool failed = false;
};

// Runs a statement and fetches its whole result, a block of rows at a time, into one flat buffer per
// column.
inline Columns Fetch(SQLHDBC dbc, const char* sql)
{
    Columns columns;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS))) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        columns.failed = true;
        return columns;
    }
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    std::vector<std::vector<SQLWCHAR>> block(static_cast<std::size_t>(count));
    std::vector<std::vector<SQLLEN>> blockLengths(static_cast<std::size_t>(count), std::vector<SQLLEN>(kRowsPerBlock));
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (SQLUSMALLINT c = 0; c < count; ++c) {
        SQLULEN size = 0;
        SQLSMALLINT type = 0;
        SQLDescribeCol(stmt, c + 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr);
        columns.widths.push_back((size == 0 || size > 4096 ? 255 : size) * 2 + 1);
        block[c].resize(kRowsPerBlock * columns.widths[c]);
        SQLBindCol(stmt, c + 1, SQL_C_WCHAR, block[c].data(), static_cast<SQLLEN>(columns.widths[c] * sizeof(SQLWCHAR)),
                   blockLengths[c].data());
    }
    columns.values.resize(static_cast<std::size_t>(count));
    columns.lengths.resize(static_cast<std::size_t>(count));
    for (SQLRETURN result; (result = SQLFetch(stmt)) != SQL_NO_DATA;) {
        if (!SQL_SUCCEEDED(result)) {
            columns.failed = true;
            break;
        }
        for (std::size_t c = 0; c < block.size(); ++c) {
            columns.values[c].insert(columns.values[c].end(), block[c].begin(),
                                     block[c].begin() + static_cast<long>(fetched * columns.widths[c]));
            columns.lengths[c].insert(columns.lengths[c].end(), blockLengths[c].begin(),
                                      blockLengths[c].begin() + static_cast<long>(fetched));
        }
        columns.rows += fetched;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return columns;
}

} // namespace Floor
