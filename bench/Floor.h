#pragma once

// What the floor programs share: the least work any program does to read a result through a driver,
// with no layer of ours. They make the calls ours makes (SQLConnectW, SQLExecDirectW, blocks of the
// same number of rows bound column by column at the declared width) and ask for text in the form
// named: narrow (as the driver keeps it) or wide (UTF-16, decoded by the driver).
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Floor {

inline constexpr SQLULEN kRowsPerBlock = 1024;

enum class TextForm { Narrow, Wide };

// "narrow" or "wide", as the command lines name them.
inline TextForm TextFormNamed(std::string_view name)
{
    if (name != "narrow" && name != "wide")
        throw std::invalid_argument("the text form is \"narrow\" or \"wide\"");
    return name == "narrow" ? TextForm::Narrow : TextForm::Wide;
}

inline std::u16string Utf16(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// An environment and a connection, logged in to a data source with a user and a password; freed at
// the end.
class Connection {
public:
    Connection(std::string_view dataSource, std::string_view user, std::string_view password)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        auto dsn = Utf16(dataSource);
        auto uid = Utf16(user);
        auto pwd = Utf16(password);
        connected_ =
            SQL_SUCCEEDED(SQLConnectW(dbc_, Text(dsn), Length(dsn), Text(uid), Length(uid), Text(pwd), Length(pwd)));
        if (!connected_)
            throw std::runtime_error("cannot connect to " + std::string(dataSource));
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

    SQLHDBC Handle() const { return dbc_; }

private:
    static SQLWCHAR* Text(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }
    static SQLSMALLINT Length(const std::u16string& text) { return static_cast<SQLSMALLINT>(text.size()); }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

// One block of fetched rows: for each column, the values side by side at the column's width, and
// their lengths in bytes (or SQL_NULL_DATA).
struct Block {
    TextForm form;
    std::vector<std::size_t> widths; // bytes, the terminating zero included
    std::vector<std::vector<char>> values;
    std::vector<std::vector<SQLLEN>> lengths;
    SQLULEN rows = 0;

    std::string_view Value(std::size_t column, SQLULEN row) const
    {
        return {values[column].data() + row * widths[column], static_cast<std::size_t>(lengths[column][row])};
    }
};

// Runs a statement and hands each block of its result to onBlock. Columns are bound at their
// declared width (up to 4,096 characters, as ours binds them); the kiosk list has no longer ones.
template <typename OnBlock> void Fetch(SQLHDBC dbc, std::string_view sql, TextForm form, OnBlock&& onBlock)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    struct Free {
        SQLHSTMT stmt;
        ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
    } free{stmt};
    auto text = Utf16(sql);
    if (!SQL_SUCCEEDED(
            SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()))))
        throw std::runtime_error("the statement failed: " + std::string(sql));
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    Block block{form,
                {},
                std::vector<std::vector<char>>(static_cast<std::size_t>(count)),
                std::vector<std::vector<SQLLEN>>(static_cast<std::size_t>(count), std::vector<SQLLEN>(kRowsPerBlock))};
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &block.rows, 0);
    const bool narrow = form == TextForm::Narrow;
    for (SQLUSMALLINT c = 0; c < count; ++c) {
        SQLULEN size = 0;
        SQLSMALLINT type = 0;
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0;
        // Some drivers' wide entry point fails without room for the name.
        if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, c + 1, name, 256, &nameLength, &type, &size, nullptr, nullptr)))
            throw std::runtime_error("describing column " + std::to_string(c + 1) + " failed");
        if (size == 0 || size > 4096)
            throw std::runtime_error("column " + std::to_string(c + 1) + " declares " + std::to_string(size) +
                                     " characters, more than a block binds");
        block.widths.push_back(narrow ? size * 4 + 1 : (size * 2 + 1) * sizeof(SQLWCHAR));
        block.values[c].resize(kRowsPerBlock * block.widths[c]);
        SQLBindCol(stmt, c + 1, narrow ? SQL_C_CHAR : SQL_C_WCHAR, block.values[c].data(),
                   static_cast<SQLLEN>(block.widths[c]), block.lengths[c].data());
    }
    for (SQLRETURN result; (result = SQLFetch(stmt)) != SQL_NO_DATA;) {
        if (!SQL_SUCCEEDED(result))
            throw std::runtime_error("fetching failed");
        onBlock(static_cast<const Block&>(block));
    }
}

// Values kept as compactly as a grid could use them: each column's bytes one after another, in
// UTF-8, and for each value where it ends. Both grow in small pieces, so nothing is ever copied to
// grow them and no room is held in reserve.
class CompactColumns {
public:
    void Add(const Block& block)
    {
        bytes_.resize(block.values.size());
        ends_.resize(block.values.size());
        for (std::size_t c = 0; c < block.values.size(); ++c) {
            for (SQLULEN row = 0; row < block.rows; ++row) {
                if (block.lengths[c][row] != SQL_NULL_DATA)
                    Append(block.form, block.Value(c, row), bytes_[c]);
                ends_[c].push_back(static_cast<std::uint32_t>(bytes_[c].size()));
            }
        }
        rows_ += block.rows;
    }

    std::size_t Rows() const { return rows_; }
    std::size_t Columns() const { return bytes_.size(); }
    std::string Value(std::size_t column, std::size_t row) const
    {
        const std::uint32_t start = row == 0 ? 0 : ends_[column][row - 1];
        return std::string(bytes_[column].begin() + start, bytes_[column].begin() + ends_[column][row]);
    }

private:
    static void Append(TextForm form, std::string_view value, std::deque<char>& bytes)
    {
        if (form == TextForm::Narrow) {
            bytes.insert(bytes.end(), value.begin(), value.end());
            return;
        }
        for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
            char16_t unit;
            std::memcpy(&unit, value.data() + i, 2);
            AppendUtf8(unit, bytes); // the kiosk list holds no characters beyond the BMP
        }
    }
    static void AppendUtf8(char16_t unit, std::deque<char>& bytes)
    {
        if (unit < 0x80) {
            bytes.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }

    std::vector<std::deque<char>> bytes_;
    std::vector<std::deque<std::uint32_t>> ends_;
    std::size_t rows_ = 0;
};

} // namespace Floor
