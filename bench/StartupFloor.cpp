// The floor for the whole program as a person sees it: the least a Qt Widgets program does for the
// same sequence. A window with the connecting message, of the splash's size, shown and painted
// before SQLConnectW; the marker statement and the list, each value kept as compactly as a grid could
// use it (Floor::CompactColumns); then a window with a password box, a button and a hidden table that
// the right code shows. bench_screen_timer drives it as it drives the program.
//   bench_startup_floor narrow|wide DATA_SOURCE USER PASSWORD
#include "Floor.h"
#include "KioskStatements.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWindow>

#include <cstdio>
#include <exception>

namespace {

class Model : public QAbstractTableModel {
public:
    explicit Model(const Floor::CompactColumns& columns) : columns_(columns) {}
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(columns_.Rows()); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(columns_.Columns()); }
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
        return QString::fromStdString(
            columns_.Value(static_cast<std::size_t>(index.column()), static_cast<std::size_t>(index.row())));
    }

private:
    const Floor::CompactColumns& columns_;
};

// Shows a window and waits until it is on the screen and painted.
void ShowAndPaint(QWidget& window)
{
    window.show();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    window.repaint();
}

Floor::CompactColumns Read(const Floor::Connection& connection, const char* sql, Floor::TextForm form)
{
    Floor::CompactColumns columns;
    Floor::Fetch(connection.Handle(), sql, form, [&](const Floor::Block& block) { columns.Add(block); });
    return columns;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    int qtArgumentCount = 1;
    QApplication app(qtArgumentCount, argv);
    try {
        const auto form = Floor::TextFormNamed(argv[1]);
        QLabel splash(QString::fromUtf8("系统正在连接数据库，请稍候..."));
        splash.setWindowFlags(Qt::FramelessWindowHint);
        splash.resize(400, 300);
        ShowAndPaint(splash);

        const Floor::Connection connection(argv[2], argv[3], argv[4]);
        const auto marker = Read(connection, kMarkerStatement, form);
        const auto list = Read(connection, kKioskListStatement, form);
        splash.hide();

        QWidget window;
        window.resize(416, 226);
        QLineEdit code(&window);
        code.setEchoMode(QLineEdit::Password);
        code.setGeometry(64, 32, 121, 23);
        QPushButton verify(QString::fromUtf8("验证"), &window);
        verify.setGeometry(192, 32, 75, 25);
        QLabel note(QString::fromUtf8(marker.Rows() == 0 ? "密码是真实的明码。" : "系统保存的是加密后的密码。"),
                    &window);
        note.setGeometry(16, 208, 384, 12);
        Model model(list);
        QTableView table(&window);
        table.setModel(&model);
        table.setGeometry(8, 8, 401, 193);
        table.hide();
        QObject::connect(&verify, &QPushButton::clicked, [&] {
            if (code.text() == QLatin1String("qz")) {
                table.show();
                table.setFocus();
            }
        });
        code.setFocus();
        window.show();
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup_floor: %s\n", error.what());
        return 1;
    }
}
