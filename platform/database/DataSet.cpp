#include "DataSet.h"

#include "Cp936.h"
#include "Database.h"
#include "OdbcApi.h"

#include <algorithm>
#include <limits>

namespace {

constexpr SQLULEN kRowsPerBlock = 1024;
constexpr std::size_t kDefaultWidth = 255;     // characters, for columns of unknown size
constexpr std::size_t kMaxInitialWidth = 4096; // characters; a longer value widens its column
constexpr int kMaxReads = 6;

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

// Room for a value of the column in UTF-16 units: a character may take two, and the zero one more.
std::size_t InitialWidth(const ColumnInfo& column)
{
    const std::size_t characters = column.size == 0 || column.size > kMaxInitialWidth ? kDefaultWidth : column.size;
    return characters * 2 + 1;
}

// One pass over the result, in blocks of rows bound to wide buffers of the given widths (in UTF-16
// units). A value longer than its buffer widens that column; the caller then reads the result again.
struct BlockRead {
    std::vector<ColumnValues> columns;
    bool truncated = false;
};

BlockRead ReadInBlocks(const Odbc::Statement& statement, const std::vector<SQLUSMALLINT>& columns,
                       std::vector<std::size_t>& widths, SQLLEN expectedRows)
{
    const auto handle = statement.Handle();
    SQLULEN fetched = 0;
    statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                    "Setting column-wise binding");
    statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsPerBlock), 0),
                    "Setting the block size");
    statement.Check(SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "Setting the rows-fetched count");

    std::vector<std::vector<SQLWCHAR>> buffers(columns.size());
    std::vector<std::vector<SQLLEN>> indicators(columns.size(), std::vector<SQLLEN>(kRowsPerBlock));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        buffers[c].resize(kRowsPerBlock * widths[c]);
        statement.Check(SQLBindCol(handle, columns[c], SQL_C_WCHAR, buffers[c].data(),
                                   static_cast<SQLLEN>(widths[c] * sizeof(SQLWCHAR)), indicators[c].data()),
                        "Binding a result column");
    }

    BlockRead read;
    read.columns.resize(columns.size());
    if (expectedRows > 0) {
        for (auto& column : read.columns)
            column.Reserve(static_cast<std::size_t>(expectedRows));
    }
    const auto boundWidths = widths;
    for (;;) {
        const auto result = SQLFetch(handle);
        if (result == SQL_NO_DATA)
            break;
        statement.Check(result, "Fetching rows");
        for (std::size_t c = 0; c < columns.size(); ++c) {
            auto& column = read.columns[c];
            const std::size_t room = boundWidths[c] - 1;
            for (SQLULEN row = 0; row < fetched; ++row) {
                const SQLLEN length = indicators[c][row];
                if (length == SQL_NULL_DATA) {
                    column.AppendNull();
                    continue;
                }
                const std::size_t units = length == SQL_NO_TOTAL ? std::numeric_limits<std::size_t>::max()
                                                                 : static_cast<std::size_t>(length) / sizeof(SQLWCHAR);
                if (units > room) {
                    read.truncated = true;
                    widths[c] = std::max(widths[c], length == SQL_NO_TOTAL ? boundWidths[c] * 2 : units + 1);
                    continue;
                }
                if (!read.truncated) {
                    const auto* value = reinterpret_cast<const char16_t*>(buffers[c].data() + row * boundWidths[c]);
                    column.AppendText(std::u16string_view(value, units));
                }
            }
        }
    }
    return read;
}

// Runs a statement and reads its whole result; on the connection's thread.
TDataSet::Result RunQuery(Odbc::ConnectionHandle connection, const QueryJob& job)
{
    std::vector<SQLUSMALLINT> columns;
    std::vector<std::size_t> widths;
    TDataSet::Result result;
    for (int read = 0; read < kMaxReads; ++read) {
        Odbc::Statement statement(connection);
        // Drivers that can end a statement on the server do so; the bound on the wait covers the rest.
        SQLSetStmtAttr(statement.Handle(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(job.timeout.count())), 0);
        auto sql = job.sql;
        statement.Check(SQLExecDirectW(statement.Handle(), reinterpret_cast<SQLWCHAR*>(sql.data()),
                                       static_cast<SQLINTEGER>(sql.size())),
                        "Running the statement");
        if (read == 0) {
            const auto described = DescribeColumns(statement);
            if (described.empty())
                throw EDatabaseError(job.name + ": The statement returned no result set");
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
            for (const SQLUSMALLINT column : columns)
                widths.push_back(InitialWidth(described[column - 1]));
        }
        // The drivers that know how many rows a result has say so here; the others give 0 or -1.
        SQLLEN rows = 0;
        if (!SQL_SUCCEEDED(SQLRowCount(statement.Handle(), &rows)))
            rows = 0;
        auto block = ReadInBlocks(statement, columns, widths, rows);
        if (!block.truncated) {
            result.columns = std::move(block.columns);
            return result;
        }
    }
    throw EDatabaseError(job.name + ": A value of the result could not be read whole");
}

} // namespace

void ColumnValues::Reserve(std::size_t values)
{
    ends_.reserve(values);
}

void ColumnValues::AppendText(std::u16string_view text)
{
    Cp936::AppendUnicodeExtended(text, bytes_);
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
