// The floor for reading the kiosk list: the bare ODBC array fetch of the list statement into one flat
// buffer per column, and nothing else. It reads wide text (SQL_C_WCHAR), as any program must that
// leaves the decoding of a database's text to its driver, in blocks of the same size as ours.
//   bench_list_floor DATA_SOURCE USER PASSWORD
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr SQLULEN kRowsPerBlock = 1024;
const char kList[] = "select zz_user,us_pass,zz_ip from lib_zizhu,lib_user where zz_user=us_code";

bool Ok(SQLRETURN result)
{
    return SQL_SUCCEEDED(result);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!Ok(SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS, reinterpret_cast<SQLCHAR*>(argv[2]), SQL_NTS,
                       reinterpret_cast<SQLCHAR*>(argv[3]), SQL_NTS)))
        return 1;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!Ok(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kList)), SQL_NTS)))
        return 1;

    constexpr int kColumns = 3;
    std::vector<std::size_t> widths(kColumns);
    for (SQLUSMALLINT c = 0; c < kColumns; ++c) {
        SQLULEN size = 0;
        SQLSMALLINT type = 0;
        SQLDescribeCol(stmt, c + 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr);
        widths[c] = (size == 0 || size > 4096 ? 255 : size) * 2 + 1;
    }
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    std::vector<std::vector<SQLWCHAR>> block(kColumns);
    std::vector<std::vector<SQLLEN>> blockLengths(kColumns, std::vector<SQLLEN>(kRowsPerBlock));
    std::vector<std::vector<SQLWCHAR>> values(kColumns); // every row, at the column's width
    std::vector<std::vector<SQLLEN>> lengths(kColumns);
    for (SQLUSMALLINT c = 0; c < kColumns; ++c) {
        block[c].resize(kRowsPerBlock * widths[c]);
        SQLBindCol(stmt, c + 1, SQL_C_WCHAR, block[c].data(), static_cast<SQLLEN>(widths[c] * sizeof(SQLWCHAR)),
                   blockLengths[c].data());
    }
    std::size_t rows = 0;
    for (SQLRETURN result; (result = SQLFetch(stmt)) != SQL_NO_DATA;) {
        if (!Ok(result))
            return 1;
        for (int c = 0; c < kColumns; ++c) {
            values[c].insert(values[c].end(), block[c].begin(), block[c].begin() + fetched * widths[c]);
            lengths[c].insert(lengths[c].end(), blockLengths[c].begin(), blockLengths[c].begin() + fetched);
        }
        rows += fetched;
    }
    std::printf("%zu rows\n", rows);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
