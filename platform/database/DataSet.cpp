#include "DataSet.h"

#include "Cp936.h"
#include "Database.h"
#include "OdbcApi.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

constexpr SQLULEN kRowsPerBlock = 1024;
// Columns declared up to this many characters are bound at their width, a block of rows at a time;
// values of wider columns, or of columns whose width the driver does not tell, are read one at a
// time, in parts of this many bytes. So memory follows the data, never its longest value times a
// block, and no buffer is ever narrower than what the driver declared it would fill.
constexpr std::size_t kMaxBoundCharacters = 4096;
constexpr std::size_t kPartBytes = 64 * 1024;

struct ColumnInfo {
    std::string name;
    SQLSMALLINT type = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;
};

bool IsCharacterType(SQLSMALLINT type)
{
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR;
}

// The data layer's name for a column type, as its type-mismatch message gives it.
std::string FieldTypeName(SQLSMALLINT type)
{
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return "String";
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return "Memo";
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return "Smallint";
    case SQL_INTEGER:
        return "Integer";
    case SQL_BIGINT:
        return "Largeint";
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return "BCD";
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return "Float";
    case SQL_BIT:
        return "Boolean";
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return "Date";
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return "Time";
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return "DateTime";
    case SQL_BINARY:
        return "Bytes";
    case SQL_VARBINARY:
        return "VarBytes";
    case SQL_LONGVARBINARY:
        return "Blob";
    default:
        return "Unknown";
    }
}

// How a driver hands text over: as UTF-16, which it decodes itself from its database's encoding,
// or, for a driver known to keep its database's text in UTF-8 and to give it as it stands when asked
// for narrow text, as that UTF-8. Then bytes that are no UTF-8 are seen as such, and nothing is
// converted twice.
struct TextForm {
    SQLSMALLINT cType;
    std::size_t unitBytes;
    std::size_t unitsPerCharacter; // at most

    static TextForm Of(Odbc::ConnectionHandle connection)
    {
#ifndef _WIN32 // the SQLite driver built for Windows gives narrow text in the ANSI code page
        SQLWCHAR name[64] = {};
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_DRIVER_NAME, name, sizeof name, &length))) {
            const auto driver = Odbc::NarrowWritten(name, static_cast<SQLSMALLINT>(length / sizeof(SQLWCHAR)));
            if (driver == "sqlite3odbc.so" || driver == "libsqlite3odbc.so")
                return {SQL_C_CHAR, 1, 4};
        }
#else
        (void)connection;
#endif
        return {SQL_C_WCHAR, sizeof(SQLWCHAR), 2};
    }
    bool Utf8() const
    {
        return cType == SQL_C_CHAR;
    }
};

// Everything a statement needs on its connection's thread, owned by the task: after a time-out the
// query that asked for it may be gone.
struct QueryJob {
    std::string name; // the query's, for messages
    std::u16string sql;
    std::vector<std::string> persistentFields; // empty: every column
    std::chrono::seconds timeout;
};

std::vector<ColumnInfo> DescribeColumns(const Odbc::Statement& statement)
{
    SQLSMALLINT count = 0;
    statement.Check(SQLNumResultCols(statement.Handle(), &count), "Counting the result columns");
    std::vector<ColumnInfo> columns(static_cast<std::size_t>(count));
    for (SQLUSMALLINT i = 0; i < count; ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        statement.Check(SQLDescribeColW(statement.Handle(), i + 1, name, 256, &nameLength, &columns[i].type,
                                        &columns[i].size, &digits, &nullable),
                        "Describing a result column");
        columns[i].name = Odbc::NarrowWritten(name, nameLength);
    }
    return columns;
}

// The text of a value that arrives in parts, converted as it comes: a character that two parts share
// is put together first.
class TextParts {
public:
    TextParts(const TextForm& form, ColumnValues& column) : form_(form), column_(column) {}

    void Add(const char* bytes, std::size_t size)
    {
        if (form_.Utf8())
            return AddUtf8(bytes, size);
        std::u16string units(std::exchange(pending_, {}));
        const auto start = units.size();
        units.resize(start + size / 2);
        std::memcpy(units.data() + start, bytes, size / 2 * 2);
        if (!units.empty() && QChar::isHighSurrogate(units.back())) {
            pending_ = units.back();
            units.pop_back();
        }
        column_.AppendPart(units);
    }

    // A half of a pair or a sequence cut short that nothing completes is no character: U+FFFD.
    void End()
    {
        if (!pendingUtf8_.empty())
            column_.AppendPart(Utf16(Decode(pendingUtf8_)));
        if (!pending_.empty())
            column_.AppendPart(pending_);
        column_.EndText();
    }

private:
    static QString Decode(std::string_view utf8)
    {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    static std::u16string Utf16(const QString& text) { return text.toStdU16String(); }

    void AddUtf8(const char* bytes, std::size_t size)
    {
        std::string text = std::move(pendingUtf8_);
        text.append(bytes, size);
        // A sequence that the end of the part cuts short waits for the rest.
        std::size_t keep = 0;
        for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
            const auto byte = static_cast<unsigned char>(text[text.size() - back]);
            if ((byte & 0xC0) == 0x80)
                continue;
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            keep = length > back ? back : 0;
            break;
        }
        pendingUtf8_ = text.substr(text.size() - keep);
        text.resize(text.size() - keep);
        column_.AppendPart(Utf16(Decode(text)));
    }

    const TextForm& form_;
    ColumnValues& column_;
    std::u16string pending_;  // a high surrogate that waits for its low half
    std::string pendingUtf8_; // bytes of a UTF-8 sequence that wait for the rest
};

// Reads the whole result in blocks of rows bound at each column's declared width. False, with the
// values read so far of no use, when a value is longer than its column declared (SQLite keeps
// whatever it is given).
bool ReadInBlocks(const Odbc::Statement& statement, const std::vector<SQLUSMALLINT>& columns,
                  const std::vector<std::size_t>& characters, const TextForm& form, SQLLEN expectedRows,
                  std::vector<ColumnValues>& values)
{
    const auto handle = statement.Handle();
    SQLULEN fetched = 0;
    statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                    "Setting column-wise binding");
    statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0),
                    "Setting the block size");
    statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "Setting the rows-fetched count");

    // Room for a value in bytes, its terminating zero included.
    std::vector<std::size_t> widths;
    std::vector<std::vector<char>> buffers(columns.size());
    std::vector<std::vector<SQLLEN>> indicators(columns.size(), std::vector<SQLLEN>(kRowsPerBlock));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        widths.push_back((characters[c] * form.unitsPerCharacter + 1) * form.unitBytes);
        buffers[c].resize(kRowsPerBlock * widths[c]);
        statement.Check(SQLBindCol(handle, columns[c], form.cType, buffers[c].data(), static_cast<SQLLEN>(widths[c]),
                                   indicators[c].data()),
                        "Binding a result column");
    }
    values.assign(columns.size(), ColumnValues());
    if (expectedRows > 0) {
        for (auto& column : values)
            column.Reserve(static_cast<std::size_t>(expectedRows));
    }
    for (;;) {
        const auto result = SQLFetch(handle);
        if (result == SQL_NO_DATA)
            return true;
        statement.Check(result, "Fetching rows");
        Odbc::ReportProgress();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            auto& column = values[c];
            const std::size_t room = widths[c] - form.unitBytes;
            for (SQLULEN row = 0; row < fetched; ++row) {
                const SQLLEN length = indicators[c][row];
                if (length == SQL_NULL_DATA) {
                    column.AppendNull();
                    continue;
                }
                if (length == SQL_NO_TOTAL || static_cast<std::size_t>(length) > room)
                    return false;
                const char* value = buffers[c].data() + row * widths[c];
                if (form.Utf8())
                    column.AppendUtf8(std::string_view(value, static_cast<std::size_t>(length)));
                else
                    column.AppendText(std::u16string_view(reinterpret_cast<const char16_t*>(value),
                                                          static_cast<std::size_t>(length) / sizeof(char16_t)));
            }
        }
    }
}

// Reads the whole result a row at a time, each value in parts, whatever its length.
void ReadValueByValue(const Odbc::Statement& statement, const std::vector<SQLUSMALLINT>& columns, const TextForm& form,
                      std::vector<ColumnValues>& values)
{
    const auto handle = statement.Handle();
    values.assign(columns.size(), ColumnValues());
    // Drivers hand values out in the order of their columns.
    std::vector<std::size_t> order(columns.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return columns[a] < columns[b]; });
    std::vector<char> part(kPartBytes);
    const std::size_t room = kPartBytes - form.unitBytes;
    for (;;) {
        const auto result = SQLFetch(handle);
        if (result == SQL_NO_DATA)
            return;
        statement.Check(result, "Fetching rows");
        Odbc::ReportProgress();
        for (const std::size_t c : order) {
            TextParts text(form, values[c]);
            for (bool first = true;; first = false) {
                SQLLEN length = 0;
                const auto read = SQLGetData(handle, columns[c], form.cType, part.data(), kPartBytes, &length);
                if (read == SQL_NO_DATA)
                    break;
                statement.Check(read, "Reading a value");
                Odbc::ReportProgress();
                if (length == SQL_NULL_DATA) {
                    values[c].AppendNull();
                    break;
                }
                const bool more = length == SQL_NO_TOTAL || static_cast<std::size_t>(length) > room;
                // A long value's first part tells how long it is, and its code page 936 form seldom
                // needs more bytes: the store takes them at once instead of doubling as parts come.
                if (first && more && length != SQL_NO_TOTAL)
                    values[c].ReserveMore(static_cast<std::size_t>(length));
                text.Add(part.data(), more ? room : static_cast<std::size_t>(length));
                if (!more) {
                    text.End();
                    break;
                }
            }
        }
    }
}

// Runs a statement and reads its whole result; on the connection's thread.
TDataSet::Result RunQuery(Odbc::ConnectionHandle connection, const QueryJob& job)
{
    const auto form = TextForm::Of(connection);
    const auto execute = [&] {
        auto statement = std::make_unique<Odbc::Statement>(connection);
        // Drivers that can end a statement on the server do so; the bound on silence covers the rest.
        SQLSetStmtAttr(statement->Handle(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(job.timeout.count())), 0);
        auto sql = job.sql;
        statement->Check(SQLExecDirectW(statement->Handle(), reinterpret_cast<SQLWCHAR*>(sql.data()),
                                        static_cast<SQLINTEGER>(sql.size())),
                         "Running the statement");
        return statement;
    };
    auto statement = execute();
    const auto described = DescribeColumns(*statement);
    if (described.empty())
        throw EDatabaseError(job.name + ": The statement returned no result set");
    TDataSet::Result result;
    std::vector<SQLUSMALLINT> columns;
    if (job.persistentFields.empty()) {
        for (std::size_t i = 0; i < described.size(); ++i) {
            columns.push_back(static_cast<SQLUSMALLINT>(i + 1));
            result.fieldNames.push_back(described[i].name);
        }
    }
    for (const auto& fieldName : job.persistentFields) {
        const auto match = std::find_if(described.begin(), described.end(), [&](const ColumnInfo& column) {
            return Cp936::EqualsIgnoringAsciiCase(column.name, fieldName);
        });
        if (match == described.end())
            throw EDatabaseError(job.name + ": Field '" + fieldName + "' not found");
        if (!IsCharacterType(match->type))
            throw EDatabaseError(job.name + ": Type mismatch for field '" + fieldName +
                                 "', expecting: String actual: " + FieldTypeName(match->type));
        columns.push_back(static_cast<SQLUSMALLINT>(match - described.begin() + 1));
        result.fieldNames.push_back(fieldName);
    }
    std::vector<std::size_t> characters;
    for (const SQLUSMALLINT column : columns)
        characters.push_back(described[column - 1].size);
    const bool bindable = std::all_of(characters.begin(), characters.end(),
                                      [](std::size_t size) { return size > 0 && size <= kMaxBoundCharacters; });
    if (bindable) {
        // The drivers that know how many rows a result has say so here; the others give 0 or -1.
        SQLLEN rows = 0;
        if (!SQL_SUCCEEDED(SQLRowCount(statement->Handle(), &rows)))
            rows = 0;
        if (ReadInBlocks(*statement, columns, characters, form, rows, result.columns))
            return result;
        statement.reset();
        statement = execute(); // a value was longer than its column declared: again, value by value
    }
    ReadValueByValue(*statement, columns, form, result.columns);
    return result;
}

} // namespace

void ColumnValues::Reserve(std::size_t values)
{
    ends_.reserve(values);
}

void ColumnValues::ReserveMore(std::size_t bytes)
{
    // At least half as much again, so that many long values still grow the store geometrically.
    const std::size_t wanted = bytes_.size() + bytes;
    if (wanted > bytes_.capacity())
        bytes_.reserve(std::max(wanted, bytes_.capacity() + bytes_.capacity() / 2));
}

void ColumnValues::AppendText(std::u16string_view text)
{
    AppendPart(text);
    EndText();
}

void ColumnValues::AppendUtf8(std::string_view text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        bytes_.append(text);
    } else {
        const auto unicode = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        Cp936::AppendUnicodeExtended(std::u16string_view(reinterpret_cast<const char16_t*>(unicode.utf16()),
                                                         static_cast<std::size_t>(unicode.size())),
                                     bytes_);
    }
    EndText();
}

void ColumnValues::AppendPart(std::u16string_view text)
{
    Cp936::AppendUnicodeExtended(text, bytes_);
}

void ColumnValues::EndText()
{
    EndValue(0);
}

void ColumnValues::AppendNull()
{
    EndValue(kNull);
}

void ColumnValues::EndValue(std::uint32_t nullMark)
{
    if (bytes_.size() >= kNull)
        throw EDatabaseError("The result is too large to be held");
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()) | nullMark);
}

std::optional<std::string_view> ColumnValues::At(std::size_t index) const
{
    if (ends_[index] & kNull)
        return std::nullopt;
    const std::size_t start = index == 0 ? 0 : ends_[index - 1] & ~kNull;
    return std::string_view(bytes_).substr(start, ends_[index] - start);
}

TStringField::~TStringField()
{
    SetDataSet(nullptr);
}

void TStringField::SetDataSet(TDataSet* dataSet)
{
    if (dataSet_ != nullptr) {
        auto& fields = dataSet_->persistentFields_;
        fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
    }
    dataSet_ = dataSet;
    if (dataSet_ != nullptr)
        dataSet_->persistentFields_.push_back(this);
}

bool TStringField::ReadProperty(const std::string& name, const QJsonValue& value, TComponent& root)
{
    if (name == "DataSet")
        SetDataSet(root.FindComponentOf<TDataSet>(value.toString().toStdString()));
    else if (name == "FieldName")
        FieldName = value.toString().toStdString();
    else if (name == "Size")
        Size = value.toInt();
    else if (name == "FixedChar")
        FixedChar = value.toBool();
    else if (name == "Origin")
        Origin = value.toString().toStdString();
    else
        return TComponent::ReadProperty(name, value, root);
    return true;
}

TDataSet::~TDataSet()
{
    for (TStringField* field : persistentFields_)
        field->dataSet_ = nullptr;
}

void TDataSet::Open()
{
    if (active_)
        return;
    result_ = Execute();
    active_ = true;
    emit notifier_.StateChanged();
}

void TDataSet::Close()
{
    if (!active_)
        return;
    active_ = false;
    result_ = Result{};
    emit notifier_.StateChanged();
}

int TDataSet::FieldIndex(const std::string& fieldName) const
{
    const auto& names = result_.fieldNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (Cp936::EqualsIgnoringAsciiCase(names[i], fieldName))
            return static_cast<int>(i);
    }
    return -1;
}

bool TQuery::ReadProperty(const std::string& name, const QJsonValue& value, TComponent& root)
{
    if (name != "DatabaseName")
        return TDataSet::ReadProperty(name, value, root);
    DatabaseName = value.toString().toStdString();
    return true;
}

TDataSet::Result TQuery::Execute()
{
    const TDatabase* database = Sessions::FindDatabase("Default", DatabaseName);
    if (database == nullptr)
        throw EDatabaseError(Name + ": Database '" + DatabaseName + "' is not open");
    QueryJob job{Name, Odbc::Wide(SQL.Text()), {}, std::chrono::seconds(database->StatementTimeout)};
    for (const TStringField* field : PersistentFields())
        job.persistentFields.push_back(field->FieldName);
    return database->Connection()->Run<Result>(
        Odbc::WaitLimit(job.timeout), Name,
        [job](Odbc::ConnectionHandle connection) { return RunQuery(connection, job); });
}

bool TDataSource::ReadProperty(const std::string& name, const QJsonValue& value, TComponent& root)
{
    if (name == "DataSet")
        DataSet = root.FindComponentOf<TDataSet>(value.toString().toStdString());
    else if (name == "AutoEdit")
        AutoEdit = value.toBool();
    else
        return TComponent::ReadProperty(name, value, root);
    return true;
}
