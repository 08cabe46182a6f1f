#include "ApplicationTitle.h"
#include "Cp936.h"
#include "LibraryDatabase.h"
#include "TestSupport.h"
#include "frmKestruneMain.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kStoredNote = QString::fromUtf8("系统保存的是加密后的密码，秘密不可逆，所以是获取不到真实密码的。");
const QString kPlainNote = QString::fromUtf8("密码是真实的明码。");
const char* kMarker = "insert into ver_manage values ('ZZ80240619.BEFORE_EN_PASS')";

// The grid's rows as "user|password|ip", trailing blanks of fixed-width columns dropped, sorted.
QStringList GridRows(const TDBGrid* grid)
{
    const auto* model = grid->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            auto cell = model->index(row, column).data().toString();
            while (cell.endsWith(' '))
                cell.chop(1);
            cells << cell;
        }
        rows << cells.join('|');
    }
    rows.sort();
    return rows;
}

enum class State { Locked, Unlocked, Refused };

// The rows of the record-indicator column that show the black triangle.
QList<int> IndicatedRows(TDBGrid* grid)
{
    QHeaderView* indicator = grid->verticalHeader();
    const QImage column = indicator->viewport()->grab().toImage();
    QList<int> rows;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QRect section(0, indicator->sectionViewportPosition(row), column.width(), indicator->sectionSize(row));
        if (!section.intersects(column.rect()))
            continue;
        const int black = CountPoints(section.intersected(column.rect()),
                                      [&](const QPoint& at) { return qGray(column.pixel(at)) < 60; });
        if (black >= 8)
            rows << row;
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(State)

class TestKestruneMain : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedApplication> application;
    std::unique_ptr<MessageBoxRecorder> messages;
    std::unique_ptr<LibraryDatabase> database;

    void openViewer(const std::string& dataSource, const OdbcSandbox::LibraryRows& rows)
    {
        OdbcSandbox::CreateLibrary(dataSource, rows);
        database = std::make_unique<LibraryDatabase>(dataSource);
        Application->CreateForm(KestruneMain);
        KestruneMain->Show();
        QVERIFY(QTest::qWaitForWindowExposed(KestruneMain));
    }

    void openDemoViewer()
    {
        openViewer("LibODBC", {{"insert into lib_user values ('ZZ01', '4321')",
                                "insert into lib_zizhu values ('ZZ01', '10.0.0.1')"}});
    }

    void typeAndVerify(const QString& code)
    {
        KestruneMain->edPass->setText(code);
        KestruneMain->Button1->click();
    }

    void verifyState(State state)
    {
        QCOMPARE(KestruneMain->DBGrid1->isVisible(), state == State::Unlocked);
        QCOMPARE(KestruneMain->Button1->isVisible(), state != State::Refused);
        QCOMPARE(KestruneMain->Button2->isVisible(), state == State::Refused);
        QCOMPARE(KestruneMain->lbError->isVisible(), state == State::Refused);
        QVERIFY(KestruneMain->lbPass->isVisible());
    }

    void reachState(State state)
    {
        if (state == State::Unlocked)
            typeAndVerify("qz");
        else if (state == State::Refused)
            typeAndVerify("wrong");
        verifyState(state);
    }

    // For what the keyboard does: the viewer as the active window, its list unlocked.
    void unlockInTheActiveWindow()
    {
        KestruneMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(KestruneMain));
        reachState(State::Unlocked);
    }

private slots:
    void init()
    {
        application = std::make_unique<ScopedApplication>();
        (*application)->Initialize();
        (*application)->Title = ApplicationTitle();
        messages = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup()
    {
        application.reset();
        database.reset();
        messages.reset();
    }

    void listsTerminalsWithTheNote_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QStringList>("inserts");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("rows");
        const QStringList twoTerminals = {"insert into lib_user values ('ZZ01', '1111')",
                                          "insert into lib_user values ('ZZ02', '2222')",
                                          "insert into lib_zizhu values ('ZZ01', '192.168.1.1')",
                                          "insert into lib_zizhu values ('ZZ02', '192.168.1.2')"};
        const QStringList listed = {"ZZ01|1111|192.168.1.1", "ZZ02|2222|192.168.1.2"};
        auto add = [](const char* name, QStringList inserts, QString note, QStringList rows) {
            AddDriverRows(name, [&](QTestData& row) { row << inserts << note << rows; });
        };
        add("marker absent", twoTerminals, kPlainNote, listed);
        add("marker present", twoTerminals + QStringList{kMarker}, kStoredNote, listed);
        add("marker present twice", twoTerminals + QStringList{kMarker, kMarker}, kStoredNote, listed);
        add("only other version rows", twoTerminals + QStringList{"insert into ver_manage values ('ZZ8.OTHER')"},
            kPlainNote, listed);
        add("empty lib_zizhu", {"insert into lib_user values ('ZZ01', '1111')"}, kPlainNote, {});
        add("terminal without an account", twoTerminals + QStringList{"insert into lib_zizhu values ('ZZ09', 'x')"},
            kPlainNote, listed);
        add("two terminals on one account",
            {"insert into lib_user values ('ZZ01', '1111')", "insert into lib_zizhu values ('ZZ01', '10.0.0.1')",
             "insert into lib_zizhu values ('ZZ01', '10.0.0.2')"},
            kPlainNote, {"ZZ01|1111|10.0.0.1", "ZZ01|1111|10.0.0.2"});
        add("one account code twice",
            {"insert into lib_user values ('ZZ01', '1111')", "insert into lib_user values ('ZZ01', '2222')",
             "insert into lib_zizhu values ('ZZ01', '10.0.0.1')"},
            kPlainNote, {"ZZ01|1111|10.0.0.1", "ZZ01|2222|10.0.0.1"});
        add("Chinese text in zz_ip",
            {"insert into lib_user values ('ZZ01', '1111')",
             QString::fromUtf8("insert into lib_zizhu values ('ZZ01', '三楼阅览室')")},
            kPlainNote, {QString::fromUtf8("ZZ01|1111|三楼阅览室")});
    }
    void listsTerminalsWithTheNote()
    {
        QFETCH(QString, dataSource);
        QFETCH(QStringList, inserts);
        QFETCH(QString, note);
        QFETCH(QStringList, rows);
        std::vector<std::string> statements; // in UTF-8, as the sandbox runs them
        for (const auto& insert : inserts)
            statements.push_back(insert.toStdString());
        openViewer(dataSource.toStdString(), {statements});
        QAbstractItemModelTester tester(KestruneMain->DBGrid1->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(messages->boxes.empty());
        QCOMPARE(KestruneMain->lbPass->text(), note);
        verifyState(State::Locked);
        QCOMPARE(KestruneMain->DBGrid1->model()->rowCount(), 0); // nothing of the list before the code
        reachState(State::Unlocked);
        QCOMPARE(GridRows(KestruneMain->DBGrid1), rows);
    }

    void failuresAreShownAndTheWindowStillOpens_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<bool>("withVersionTable");
        QTest::addColumn<QString>("zizhuColumns");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("message");
        AddDriverRows("no ver_manage table", [](QTestData& row) {
            row << false << "zz_user char(6), zz_ip char(24)" << kStoredNote << "ver_manage";
        });
        AddDriverRows("zz_ip an integer column", [](QTestData& row) {
            row << true << "zz_user char(6), zz_ip integer" << kPlainNote
                << "qrTmp: Type mismatch for field 'zz_ip', expecting: String actual: Integer.";
        });
        AddDriverRows("zz_ip missing",
                      [](QTestData& row) { row << true << "zz_user char(6)" << kPlainNote << "zz_ip"; });
    }
    void failuresAreShownAndTheWindowStillOpens()
    {
        QFETCH(QString, dataSource);
        QFETCH(bool, withVersionTable);
        QFETCH(QString, zizhuColumns);
        QFETCH(QString, note);
        QFETCH(QString, message);
        openViewer(dataSource.toStdString(),
                   {{"insert into lib_user values ('ZZ01', '1111')", "insert into lib_zizhu (zz_user) values ('ZZ01')"},
                    withVersionTable,
                    zizhuColumns.toStdString()});
        QCOMPARE(messages->boxes.size(), std::size_t{1});
        const auto& box = messages->boxes.front();
        QVERIFY2(Cp936::ToUnicode(box.text).contains(message), box.text.c_str());
        QCOMPARE(box.caption, Application->Title);
        QCOMPARE(box.flags, 16u);
        QCOMPARE(KestruneMain->lbPass->text(), note);
        QCOMPARE(Application->MainForm(), static_cast<TForm*>(KestruneMain));
        QVERIFY(!KestruneMain->qrTmp->Active());
        typeAndVerify("qz");
        QCOMPARE(KestruneMain->DBGrid1->model()->rowCount(), 0);
    }

    // A server that stops answering after the login: the error says what happened, and the window
    // opens with no rows, as for any failing statement.
    void silentServerShowsTheErrorAndNoRows()
    {
        if (!OdbcSandbox::Instance().HasPostgres())
            QSKIP("no PostgreSQL cluster (on Linux, CTest starts one)");
        OdbcSandbox::CreateLibrary("PgLib", {{"insert into lib_user values ('ZZ01', '1111')",
                                              "insert into lib_zizhu values ('ZZ01', '10.0.0.1')"}});
        database = std::make_unique<LibraryDatabase>("PgHeldSilent", 1);
        Application->CreateForm(KestruneMain);
        QCOMPARE(messages->boxes.size(), std::size_t{1});
        QCOMPARE(messages->boxes[0].text, std::string("qrTmp1: the database server has sent nothing for 2 seconds; "
                                                      "the connection to it has been given up."));
        QCOMPARE(messages->boxes[0].flags, 16u);
        QCOMPARE(KestruneMain->lbPass->text(), kStoredNote);
        typeAndVerify("qz");
        QCOMPARE(KestruneMain->DBGrid1->model()->rowCount(), 0);
    }

#ifndef _WIN32 // with the PostgreSQL server
    // ... and the program closes as always afterwards: at once, with exit code 0.
    void programClosesAtOnceAfterItsServerFellSilent()
    {
        if (!OdbcSandbox::Instance().HasPostgres())
            QSKIP("no PostgreSQL cluster (on Linux, CTest starts one)");
        OdbcSandbox::CreateLibrary("PgLib", {});
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer timer;
        timer.start();
        program.start(VIEWER_ON_SILENT_SERVER, {"PgHeldSilent"});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 40);
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }
#endif

    void accessCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<State>("state");
        QTest::newRow("the code") << "qz" << State::Unlocked;
        QTest::newRow("upper case") << "QZ" << State::Refused;
        QTest::newRow("leading space") << " qz" << State::Refused;
        QTest::newRow("trailing space") << "qz " << State::Refused;
        QTest::newRow("empty") << "" << State::Refused;
    }
    void accessCode()
    {
        QFETCH(QString, code);
        QFETCH(State, state);
        openDemoViewer();
        verifyState(State::Locked);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(KestruneMain->edPass));
        QTest::keyClicks(KestruneMain->edPass, code);
        QCOMPARE(KestruneMain->edPass->displayText(), QString(code.size(), '*'));
        QTest::mouseClick(KestruneMain->Button1, Qt::LeftButton);
        verifyState(state);
    }

    // The mask character is "*", drawn large enough to read as an asterisk rather than a speck.
    void passwordMaskReads()
    {
        openDemoViewer();
        const Ink ink = InkOfBox(KestruneMain->edPass, "*");
        QVERIFY2(ink.span.width() >= 6 && ink.span.height() >= 6 && ink.area >= 10,
                 qPrintable(QString("%1 x %2, %3").arg(ink.span.width()).arg(ink.span.height()).arg(ink.area)));
        QCOMPARE(KestruneMain->edPass->displayText(), QString("*"));
    }

    void enterInThePasswordBoxPressesNothing()
    {
        openDemoViewer();
        QTest::keyClicks(KestruneMain->edPass, "qz");
        QTest::keyClick(KestruneMain->edPass, Qt::Key_Return);
        verifyState(State::Locked);
        QTest::keyClicks(KestruneMain->edPass, "x");
        QTest::keyClick(KestruneMain->edPass, Qt::Key_Enter);
        verifyState(State::Locked);
    }

    // The access code guards the list from assistive technology too: while the list is locked or
    // refused, nothing of it can be read, named or reached through the accessibility tree; once it is
    // unlocked, all of it can, each row named by its number.
    void listReachesAssistiveTechnologyOnlyUnlocked_data()
    {
        QTest::addColumn<State>("state");
        QTest::newRow("locked") << State::Locked;
        QTest::newRow("refused") << State::Refused;
        QTest::newRow("unlocked") << State::Unlocked;
    }
    void listReachesAssistiveTechnologyOnlyUnlocked()
    {
        QFETCH(State, state);
        openViewer("LibODBC", {{"insert into lib_user values ('K7341', 'P9258'), ('K7342', 'Q6061')",
                                "insert into lib_zizhu values ('K7341', '10.77.88.99'), ('K7342', '10.66.55.44')"}});
        reachState(state);
        const QStringList secrets = {"K7341", "K7342", "P9258", "Q6061", "10.77.88.99", "10.66.55.44"};
        QStringList found;
        bool table = false;
        QStringList rowNames;
        for (const auto& node : AccessibleTree(qApp)) {
            table = table || node.role == QAccessible::Table;
            if (node.role == QAccessible::RowHeader)
                rowNames << node.name;
            for (const QString& secret : secrets) {
                if (node.texts.join('|').contains(secret) && !found.contains(secret))
                    found << secret;
            }
        }
        found.sort();
        QStringList all = secrets;
        all.sort();
        QCOMPARE(found, state == State::Unlocked ? all : QStringList());
        QCOMPARE(table, state == State::Unlocked);
        if (state == State::Unlocked)
            QCOMPARE(rowNames, (QStringList{"1", "2"}));
    }

    // Every control a person reaches has the name a screen reader gives it, and the window says it
    // is one.
    void everyControlHasItsName()
    {
        openDemoViewer();
        QCOMPARE(QAccessible::queryAccessibleInterface(KestruneMain)->role(), QAccessible::Window);
        QCOMPARE(QAccessible::queryAccessibleInterface(KestruneMain)->text(QAccessible::Name),
                 Cp936::ToUnicode(ApplicationTitle()));
        const QMap<QString, QString> locked{{"edPass", QString::fromUtf8("密码")},
                                            {"Button1", QString::fromUtf8("验证")}};
        QCOMPARE(NamesOfFocusableControls(KestruneMain), locked);
        reachState(State::Unlocked);
        auto unlocked = locked;
        unlocked["DBGrid1"] = QString::fromUtf8("自助终端列表");
        QCOMPARE(NamesOfFocusableControls(KestruneMain), unlocked);
        typeAndVerify("wrong");
        unlocked.remove("Button1");
        unlocked["Button2"] = QString::fromUtf8("退出");
        QCOMPARE(NamesOfFocusableControls(KestruneMain), unlocked);
    }

    // The keyboard's focus goes where the user goes on: to the list once it shows, to 退出 once
    // that is the only way on.
    void focusGoesWhereTheUserGoesOn()
    {
        openDemoViewer();
        unlockInTheActiveWindow();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(KestruneMain->DBGrid1));
        typeAndVerify("wrong");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(KestruneMain->Button2));
    }

    // Tab and Shift+Tab leave the list for the controls after and before it; the arrow keys, Page
    // Up and Down, Home and End move within it.
    void theKeyboardLeavesTheList()
    {
        openViewer("LibODBC", {{"insert into lib_user values ('ZZ01', '1'), ('ZZ02', '2'), ('ZZ03', '3')",
                                "insert into lib_zizhu values ('ZZ01', 'a'), ('ZZ02', 'b'), ('ZZ03', 'c')"}});
        unlockInTheActiveWindow();
        TDBGrid* grid = KestruneMain->DBGrid1;
        const auto at = [grid] { return QPoint(grid->currentIndex().column(), grid->currentIndex().row()); };
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(at(), QPoint(1, 1));
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(at(), QPoint(2, 2));
        QTest::keyClick(grid, Qt::Key_Home);
        QCOMPARE(at().x(), 0);
        QTest::keyClick(grid, Qt::Key_PageUp);
        QCOMPARE(at(), QPoint(0, 0));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(KestruneMain->edPass));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(KestruneMain->Button1));
    }

    // Only the current cell is highlighted, and only while the list has the focus; the indicator
    // marks the current row either way.
    void onlyTheCurrentCellIsHighlightedWhileTheListHasTheFocus()
    {
        openViewer("LibODBC", {{"insert into lib_user values ('ZZ01', '1'), ('ZZ02', '2')",
                                "insert into lib_zizhu values ('ZZ01', 'a'), ('ZZ02', 'b')"}});
        unlockInTheActiveWindow();
        TDBGrid* grid = KestruneMain->DBGrid1;
        const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
        const auto highlighted = [&](int row, int column) {
            const QImage cells = grid->viewport()->grab().toImage();
            const QRect cell = grid->visualRect(grid->model()->index(row, column)).intersected(cells.rect());
            const auto likeHighlight = [&](const QColor& pixel) {
                return std::abs(pixel.red() - highlight.red()) + std::abs(pixel.green() - highlight.green()) +
                           std::abs(pixel.blue() - highlight.blue()) <=
                       12;
            };
            return CountPoints(cell, [&](const QPoint& at) { return likeHighlight(cells.pixelColor(at)); }) >
                   cell.width() * cell.height() / 2;
        };
        QVERIFY(highlighted(0, 0));
        QVERIFY(!highlighted(0, 1));
        QVERIFY(!highlighted(1, 0));
        KestruneMain->edPass->setFocus();
        QVERIFY(!highlighted(0, 0));
        QCOMPARE(IndicatedRows(grid), QList<int>{0});
    }

    void unlockedListKeepsTheNoteAndRunsNothingAgain()
    {
        openDemoViewer();
        reachState(State::Unlocked);
        auto* grid = KestruneMain->DBGrid1;
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("自助编号"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("密码"));
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("IP地址"));
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
        QCOMPARE((QList<int>{grid->columnWidth(0), grid->columnWidth(1), grid->columnWidth(2)}),
                 (QList<int>{70, 79, 209}));
        QVERIFY(KestruneMain->lbPass->geometry().top() >= grid->geometry().bottom());
        OdbcSandbox::Instance().ClearTrace();
        KestruneMain->Button1->click();
        verifyState(State::Unlocked);
        QVERIFY(OdbcSandbox::Instance().Trace().find("SQLExecDirect") == std::string::npos);
        QCOMPARE(GridRows(grid), QStringList{"ZZ01|4321|10.0.0.1"});
    }

    // The record indicator points at the current record: the first when the list opens, then wherever
    // the keyboard and the mouse take it; and nowhere when there are no rows.
    void recordIndicatorFollowsTheCurrentRecord()
    {
        openViewer("LibODBC", {{"insert into lib_user values ('ZZ01', '1'), ('ZZ02', '2'), ('ZZ03', '3')",
                                "insert into lib_zizhu values ('ZZ01', 'a'), ('ZZ02', 'b'), ('ZZ03', 'c')"}});
        reachState(State::Unlocked);
        TDBGrid* grid = KestruneMain->DBGrid1;
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(IndicatedRows(grid), QList<int>{0});
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(IndicatedRows(grid), QList<int>{1});
        const QRect third = grid->visualRect(grid->model()->index(2, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
        QCOMPARE(IndicatedRows(grid), QList<int>{2});
    }

    void recordIndicatorShowsNothingWithoutRows()
    {
        openViewer("LibODBC", {});
        reachState(State::Unlocked);
        QCOMPARE(KestruneMain->DBGrid1->model()->rowCount(), 0);
        const QImage column = KestruneMain->DBGrid1->verticalHeader()->grab().toImage();
        QCOMPARE(CountPoints(column.rect(), [&](const QPoint& at) { return qGray(column.pixel(at)) < 60; }), 0);
    }

    // Rows are as tall as the cell font's text and a few pixels more, so the grid shows whole rows of
    // its 19-pixel text, not five and a half rows of 30 pixels.
    void rowsFitTheirFont()
    {
        openDemoViewer();
        reachState(State::Unlocked);
        TDBGrid* grid = KestruneMain->DBGrid1;
        const int textHeight = grid->fontMetrics().height();
        QCOMPARE(grid->rowHeight(0), textHeight + 3);
        QVERIFY2(grid->viewport()->height() / grid->rowHeight(0) >= 7,
                 qPrintable(QString("%1 / %2").arg(grid->viewport()->height()).arg(grid->rowHeight(0))));
    }

    void changedTextAfterUnlockingRefusesBehindTheGrid()
    {
        openDemoViewer();
        reachState(State::Unlocked);
        typeAndVerify("qz2");
        QVERIFY(KestruneMain->DBGrid1->isVisible());
        QVERIFY(KestruneMain->lbError->isVisible());
        QVERIFY(KestruneMain->Button2->isVisible());
        QVERIFY(!KestruneMain->Button1->isVisible());
    }

    void closingEndsTheProgram_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("byExitButton");
        QTest::newRow("locked, close box") << State::Locked << false;
        QTest::newRow("unlocked, close box") << State::Unlocked << false;
        QTest::newRow("refused, close box") << State::Refused << false;
        QTest::newRow("refused, exit button") << State::Refused << true;
    }
    void closingEndsTheProgram()
    {
        QFETCH(State, state);
        QFETCH(bool, byExitButton);
        openDemoViewer();
        reachState(state);
        QTimer::singleShot(0, [byExitButton] {
            if (byExitButton)
                QTest::mouseClick(KestruneMain->Button2, Qt::LeftButton);
            else
                KestruneMain->close();
        });
        QCOMPARE(Application->Run(), 0);
        QVERIFY(Application->Terminated());
    }

    void looksAsLaidOut()
    {
        openDemoViewer();
        QCOMPARE(KestruneMain->size(), QSize(416, 226));
        reachState(State::Refused);
        const QImage refused = KestruneMain->grab().toImage();
        const int redPixels = CountPoints(KestruneMain->lbError->geometry(),
                                          [&](const QPoint& at) { return IsRed(refused.pixelColor(at)); });
        QVERIFY2(redPixels > 30, qPrintable(QString::number(redPixels)));
        KestruneMain->edPass->setText("qz");
        KestruneMain->Button1->setVisible(true);
        KestruneMain->Button1->click();
        // The grid lies in front of the password box and its caption once shown.
        for (QWidget* below :
             {static_cast<QWidget*>(KestruneMain->edPass), static_cast<QWidget*>(KestruneMain->Label1)}) {
            const QWidget* top = KestruneMain->childAt(below->geometry().center());
            QVERIFY(top == KestruneMain->DBGrid1 || KestruneMain->DBGrid1->isAncestorOf(top));
        }
        // What the window shows where the grid lies is the grid itself, and the refusal is gone.
        const QImage unlocked = KestruneMain->grab().toImage();
        const QRect grid = KestruneMain->DBGrid1->geometry();
        QCOMPARE(unlocked.copy(grid), KestruneMain->DBGrid1->grab().toImage().convertToFormat(unlocked.format()));
        QCOMPARE(CountPoints(KestruneMain->rect(), [&](const QPoint& at) { return IsRed(unlocked.pixelColor(at)); }),
                 0);
    }
};

QObject* NewTestKestruneMain()
{
    return new TestKestruneMain;
}

#include "TestKestruneMain.moc"
