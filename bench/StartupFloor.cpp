// The floor for start-up: a Qt Widgets window shown and painted once before SQLConnect, then the two
// statements, then a table filled with the rows and painted once, and the end. Like the program, it
// shows Chinese text (the connecting message, the column titles), in the default font.
//   bench_startup_floor DATA_SOURCE USER PASSWORD
#include <QAbstractTableModel>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QWindow>

#include "Floor.h"
#include "ListStatement.h"

namespace {

using Floor::Columns;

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

    const Floor::Connection connection(argv[1], argv[2], argv[3]);
    if (!connection.Connected())
        return 1;
    const Columns marker =
        Floor::Fetch(connection.Handle(), "select vm_mess from ver_manage where vm_mess='ZZ80240619.BEFORE_EN_PASS'");
    const Columns list = Floor::Fetch(connection.Handle(), kListStatement);
    splash.hide();

    Model model(list);
    QTableView table;
    table.setModel(&model);
    table.resize(416, 226);
    ShowAndPaint(table);
    return marker.rows <= 1 && !marker.failed && !list.failed ? 0 : 1;
}
