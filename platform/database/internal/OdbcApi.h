#pragma once

// The ODBC calls, for the code that makes them: the data layer and the tests' own set-up. On Windows
// the ODBC headers need windows.h, which comes through WinApi.h without the macros that have the names
// of some of the program's own.
#include "Odbc.h"

#ifdef _WIN32
#include "WinApi.h"
#endif
// The plain names stay the narrow functions even where UNICODE is defined: the wide calls are made by
// their own names.
#define SQL_NOUNICODEMAP
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace Odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");
static_assert(sizeof(SQLHDBC) == sizeof(ConnectionHandle), "a connection handle is a pointer");

// Text a driver gave: characters that code page 936 lacks are kept (see Cp936::FromUnicodeExtended).
std::string Narrow(const SQLWCHAR* text, std::size_t length);
// The same for text a driver wrote into a zero-filled buffer, with the length it reported: some
// drivers report bytes rather than characters, so the text also ends at its zero.
std::string NarrowWritten(const SQLWCHAR* buffer, SQLSMALLINT reported);

// Tells the connection's caller that the task running on the connection's thread has made progress
// (a block of rows, a part of a value); a task calls it where it gets something from the driver.
void ReportProgress();

// Raises EDatabaseError with the first diagnostic record of the handle unless the call succeeded.
// (Reading further records has crashed some drivers on unixODBC.)
void Check(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

// A statement handle. Statements live on their connection's thread, inside a task.
class Statement {
public:
    explicit Statement(ConnectionHandle connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT Handle() const { return handle_; }
    void Check(SQLRETURN result, const char* what) const;

private:
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

} // namespace Odbc
