// The floor for start-up: a Qt Widgets window shown and painted once before SQLConnect, then the two
// statements, then a table filled with the rows and painted once, and the end. Like the program, it
// shows Chinese text (the connecting message, the column titles), in the default font.
//   bench_startup_floor DATA_SOURCE USER PASSWORD
#include <QAbstractTableModel>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QWindow>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <vector>

namespace {

constexpr SQLULEN kRowsPerBlock = 1024;

// Each column's values as the driver gave them, at the column's width.
struct Columns {
    std::vector<std::size_t> widths;
    std::vector<std::vector<SQLWCHAR>> values;
    std::vector<std::vector<SQLLEN>> lengths;
    std::size_t rows = 0;
};

Columns Fetch(SQLHDBC dbc, const char* sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    Columns columns;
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
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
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

class Model : public QAbstractTableModel {
public:
    explicit Model(const Columns& columns) : columns_(columns) {}
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(columns_.rows); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(columns_.values.size()); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return QStringList{QString::fromUtf8("自助编号"), QString::fromUtf8("密码"), QString::fromUtf8("IP地址")}.value(
            section);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const auto c = static_cast<std::size_t>(index.column());
        const auto row = static_cast<std::size_t>(index.row());
        const SQLLEN length = columns_.lengths[c][row];
        if (length == SQL_NULL_DATA)
            return QString();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(&columns_.values[c][row * columns_.widths[c]]),
                                  static_cast<qsizetype>(length / sizeof(SQLWCHAR)));
    }

private:
    const Columns& columns_;
};

// Shows a window and waits until it is on the screen and painted.
void ShowAndPaint(QWidget& window)
{
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.repaint();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QApplication app(argc, argv);
    QLabel splash(QString::fromUtf8("系统正在连接数据库，请稍候..."));
    splash.resize(400, 300);
    ShowAndPaint(splash);

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS,
                                  reinterpret_cast<SQLCHAR*>(argv[2]), SQL_NTS, reinterpret_cast<SQLCHAR*>(argv[3]),
                                  SQL_NTS)))
        return 1;
    const Columns marker = Fetch(dbc, "select vm_mess from ver_manage where vm_mess='ZZ80240619.BEFORE_EN_PASS'");
    const Columns list = Fetch(dbc, "select zz_user,us_pass,zz_ip from lib_zizhu,lib_user where zz_user=us_code");
    splash.hide();

    Model model(list);
    QTableView table;
    table.setModel(&model);
    table.resize(416, 226);
    ShowAndPaint(table);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return marker.rows <= 1 ? 0 : 1;
}
