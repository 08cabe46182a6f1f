/*
 * Drives the DbPara dialog against a scratch registry hive, checking what it loads when created,
 * its layout, its accessible names, its keyboard flow, and what a save writes to the hive or
 * leaves in it. Each test gets a fresh HiveFixture, application and MessageBoxRecorder from init,
 * and cleanup drops them in reverse order. Collapsed, the dialog offers only btMod and btExit;
 * clicking btMod reveals grbBox with the three boxes and btOk. Saves are driven through
 * runUntilClosed and then judged by StoredRecord, the recorder's boxes or the hive's snapshot.
 */
#include "ApplicationTitle.h"
#include "ConnectionSettings.h"
#include "Cp936.h"
#include "SaveThroughTheDialog.h"
#include "TestSupport.h"
#include "frmDbPara.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#ifndef _WIN32
#include "Unprivileged.h"

#include <sys/stat.h>
#endif

#include <memory>

namespace {

const std::string kHeader = "REGEDIT4\r\n\r\n";
// The key the dialog reads and writes; StoredRecord and KeyExists address it without the
// HKEY_LOCAL_MACHINE root.
const std::string kRecordSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n";
const QString kTitle = QString::fromUtf8("设置数据库【Lib】连接参数");

// The record's three values as stored: "name=data" with the terminating zero dropped.
QStringList StoredRecord(const HiveFixture& hive)
{
    QStringList values;
    for (const char* name : {"ODBCNAME", "USERNAME", "PASSWORD"}) {
        const auto value = hive.Value("SOFTWARE\\Torvanel\\Lib", name);
        // A value held as anything but REG_SZ is marked " (not text)" and an absent one shows as
        // <missing>, so a wrong type or a missing name fails the comparison visibly.
        values << QString(name) + "=" +
                      (value ? QString::fromLatin1(value->data.c_str()) + (value->type == REG_SZ ? "" : " (not text)")
                             : QString("<missing>"));
    }
    return values;
}

} // namespace

// Only the members under private slots run as tests; openDialog and runUntilClosed are helpers
// they share.
class TestDbPara : public QObject {
    Q_OBJECT

    std::unique_ptr<HiveFixture> hive;
    std::unique_ptr<ScopedApplication> application;
    // Tests read its boxes' text and flags to count and check the messages the dialog showed.
    std::unique_ptr<MessageBoxRecorder> messages;

    // The dialog must be the active window before key events are sent; a failed wait is recorded,
    // but the calling test carries on.
    void openDialog()
    {
        Application->CreateForm(DbPara);
        DbPara->Show();
        QVERIFY(QTest::qWaitForWindowActive(DbPara));
    }

    QWidget* focused() const { return QApplication::focusWidget(); }

    // Runs the message loop until the dialog closes, or for at most a moment; true when it closed.
    bool runUntilClosed(const std::function<void()>& action)
    {
        // The action runs only once Run has started the loop, so the dialog closing inside it can
        // end that loop.
        QTimer::singleShot(0, action);
        QTimer giveUp; // ends with this call, so it cannot end a later test's loop
        giveUp.setSingleShot(true);
        // After 2000 ms the loop is ended regardless, so a dialog that stays open makes this
        // return false instead of hanging.
        connect(&giveUp, &QTimer::timeout, [] { Application->Terminate(); });
        giveUp.start(2000);
        // Read before the loop, so a dialog that was never visible does not count as closed.
        const bool wasVisible = DbPara->isVisible();
        Application->Run();
        return wasVisible && !DbPara->isVisible();
    }

private slots:
    void init()
    {
        hive = std::make_unique<HiveFixture>();
        application = std::make_unique<ScopedApplication>();
        (*application)->Initialize();
        (*application)->Title = ApplicationTitle();
        messages = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup()
    {
        messages.reset();
        application.reset();
        hive.reset();
    }

    void creation_data()
    {
        QTest::addColumn<QByteArray>("hiveText");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("error");
        // With no record the hive is never written, and all three boxes start empty with no
        // message.
        QTest::newRow("no record") << QByteArray() << QStringList{"", "", ""} << "";
        // The stored credentials load decoded: "3403" shows as "a" and "34043407" as "bc", four
        // stored characters for each plain one.
        QTest::newRow("sound record")
            << QByteArray::fromStdString(
                   kHeader + kRecordSection +
                   "\"ODBCNAME\"=\"LibODBC\"\r\n\"USERNAME\"=\"3403\"\r\n\"PASSWORD\"=\"34043407\"\r\n")
            << QStringList{"LibODBC", "a", "bc"} << "";
        // A missing name loads as an empty box while the other values still load.
        QTest::newRow("record without USERNAME")
            << QByteArray::fromStdString(kHeader + kRecordSection +
                                         "\"ODBCNAME\"=\"LibODBC\"\r\n\"PASSWORD\"=\"3403\"\r\n")
            << QStringList{"LibODBC", "", "a"} << "";
        // A value that fails to decode raises one error box with the converter's message, and
        // PASSWORD stays empty too, although its "3403" alone would decode to "a".
        QTest::newRow("USERNAME that does not decode")
            << QByteArray::fromStdString(
                   kHeader + kRecordSection +
                   "\"ODBCNAME\"=\"LibODBC\"\r\n\"USERNAME\"=\"34a3\"\r\n\"PASSWORD\"=\"3403\"\r\n")
            << QStringList{"LibODBC", "", ""} << "'a' is not a valid integer value.";
        // A DWORD where text is expected gives the type error and leaves every box empty.
        QTest::newRow("ODBCNAME stored as a number")
            << QByteArray::fromStdString(kHeader + kRecordSection + "\"ODBCNAME\"=dword:00000005\r\n")
            << QStringList{"", "", ""} << "Invalid data type for 'ODBCNAME'";
    }
    void creation()
    {
        QFETCH(QByteArray, hiveText);
        QFETCH(QStringList, boxes);
        QFETCH(QString, error);
        // Only rows that carry text write the hive, so "no record" runs against an unwritten one.
        if (!hiveText.isEmpty())
            hive->Write(hiveText.toStdString());
        Application->CreateForm(DbPara);
        QCOMPARE(DbPara->windowTitle(), kTitle);
        QCOMPARE((QStringList{DbPara->edOdbc->text(), DbPara->edUser->text(), DbPara->edPass->text()}), boxes);
        // Exactly one box when the row names an error, none otherwise.
        QCOMPARE(messages->boxes.size(), std::size_t(error.isEmpty() ? 0 : 1));
        if (!error.isEmpty()) {
            QCOMPARE(QString::fromStdString(messages->boxes[0].text), error);
            QCOMPARE(messages->boxes[0].flags, 16u);
        }
        QCOMPARE(Application->MainForm(), static_cast<TForm*>(DbPara));
        QCOMPARE(DbPara->size(), QSize(483, 105));
        // isVisibleTo checks that grbBox is hidden within the dialog even though the dialog itself
        // is never shown here.
        QVERIFY(!DbPara->grbBox->isVisibleTo(DbPara));
        QCOMPARE(DbPara->edOdbc->echoMode(), QLineEdit::Normal);
        QCOMPARE(DbPara->edUser->echoMode(), QLineEdit::Password);
        QCOMPARE(DbPara->edPass->echoMode(), QLineEdit::Password);
        // The right-aligned captions, sized to their texts, end where their boxes begin.
        for (const QLabel* caption : {DbPara->Label1, DbPara->Label2, DbPara->Label3})
            QCOMPARE(caption->geometry().right() + 1, 72);
    }

    // The masked boxes show "*" for each character, large enough to read as asterisks.
    void passwordMasksRead()
    {
        openDialog();
        DbPara->btMod->click();
        for (QLineEdit* box : {DbPara->edUser, DbPara->edPass}) {
            // InkOfBox measures the pixels drawn for the text "a"; the bounds of 5 by 5 pixels and
            // an area of 7 rule out a mask drawn as a dot.
            const Ink ink = InkOfBox(box, "a");
            QCOMPARE(box->displayText(), QString("*"));
            QVERIFY2(ink.span.width() >= 5 && ink.span.height() >= 5 && ink.area >= 7,
                     qPrintable(QString("%1: %2 x %3, %4")
                                    .arg(box->objectName())
                                    .arg(ink.span.width())
                                    .arg(ink.span.height())
                                    .arg(ink.area)));
        }
        QCOMPARE(DbPara->edOdbc->font().family(), DbPara->Label1->font().family()); // the rest stays in the Song face
    }

    // Every control a person reaches has the name a screen reader gives it, each box its caption's,
    // and the window says it is a dialog.
    void everyControlHasItsName()
    {
        openDialog();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(DbPara);
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), kTitle);
        QMap<QString, QString> names{{"btExit", QString::fromUtf8("取消")},
                                     {"btMod", QString::fromUtf8("修改数据库连接参数")}};
        // Collapsed, only the two buttons can take focus, so only they are listed.
        QCOMPARE(NamesOfFocusableControls(DbPara), names);
        DbPara->btMod->click();
        // Expanding adds the three boxes, each named by its caption, and btOk.
        names.insert({{"edOdbc", QString::fromUtf8("ODBC名称")},
                      {"edUser", QString::fromUtf8("登录标识号")},
                      {"edPass", QString::fromUtf8("密码")},
                      {"btOk", QString::fromUtf8("保存数据库连接参数")}});
        QCOMPARE(NamesOfFocusableControls(DbPara), names);
    }

    void compactKeyboard()
    {
        openDialog();
        // Focus starts on Cancel, so an immediate Return cancels.
        QCOMPARE(focused(), static_cast<QWidget*>(DbPara->btExit));
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(DbPara->btMod));
        // Tab wraps back to btExit because the hidden boxes are not in the focus chain.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(DbPara->btExit));
        // Escape neither closes the dialog nor moves the focus.
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(DbPara->isVisible());
        QCOMPARE(focused(), static_cast<QWidget*>(DbPara->btExit));
    }

    void enterOnCancelClosesWithoutStoring()
    {
        openDialog();
        // Return reaches btExit, where focus starts, and closes the dialog.
        QVERIFY(runUntilClosed([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }));
        // Not even the parent key is created, so a cancel writes nothing at all.
        QVERIFY(!hive->KeyExists("SOFTWARE\\Torvanel"));
    }

    void closeBoxStoresNothing()
    {
        openDialog();
        DbPara->btMod->click();
        DbPara->edOdbc->setText("typed");
        // Closing through the window keeps nothing, even after text was typed.
        QVERIFY(runUntilClosed([] { DbPara->close(); }));
        QVERIFY(!hive->KeyExists("SOFTWARE\\Torvanel"));
    }

    void enterWalksTheBoxesAndSaves()
    {
        openDialog();
        // The Tab puts focus on btMod, so the next Return presses it and expands the dialog.
        QTest::keyClick(DbPara->btMod, Qt::Key_Tab, Qt::NoModifier);
        QTest::keyClick(focused(), Qt::Key_Return); // 修改数据库连接参数
        QVERIFY(DbPara->grbBox->isVisible());
        DbPara->edOdbc->setFocus();
        QTest::keyClicks(focused(), " LibODBC ");
        // Return in a box moves to the next box rather than saving.
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(focused(), static_cast<QWidget*>(DbPara->edUser));
        QTest::keyClicks(focused(), " a ");
        // The keypad Enter does the same as Return.
        QTest::keyClick(focused(), Qt::Key_Enter);
        QCOMPARE(focused(), static_cast<QWidget*>(DbPara->edPass));
        // An empty password is passed over too, and focus reaches btOk.
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(focused(), static_cast<QWidget*>(DbPara->btOk));
        QVERIFY(runUntilClosed([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }));
        // Blanks around both texts are trimmed before storing: " a " is stored as the "3403" of
        // "a", and the empty password as an empty string.
        QCOMPARE(StoredRecord(*hive), (QStringList{"ODBCNAME=LibODBC", "USERNAME=3403", "PASSWORD="}));
        QVERIFY(messages->boxes.empty());
    }

    void expandingTwiceEqualsOnce()
    {
        openDialog();
        // The position is taken before expanding, since growing the dialog must not move it.
        const QPoint position = DbPara->pos();
        DbPara->btMod->click();
        const QSize once = DbPara->size();
        // A second click leaves the size as the first click left it.
        DbPara->btMod->click();
        QCOMPARE(DbPara->size(), once);
        QCOMPARE(DbPara->pos(), position);
        QCOMPARE(DbPara->width(), 483);
        // The frame is at least 261 high, and taller only if grbBox reaches further down.
        QCOMPARE(DbPara->frameGeometry().height(), std::max(261, DbPara->grbBox->geometry().bottom() + 1));
        QVERIFY(DbPara->rect().contains(DbPara->grbBox->geometry()));
        const QList<QWidget*> tabOrder = {DbPara->btMod,  DbPara->edOdbc, DbPara->edUser,
                                          DbPara->edPass, DbPara->btOk,   DbPara->btExit};
        // Focus starts on btExit, so six Tabs visit every control and wrap back to it.
        for (QWidget* next : tabOrder) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QCOMPARE(focused(), next);
        }
    }

    void saves_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("stored");
        // Leading and trailing spaces and tabs are removed before the credentials are encoded.
        QTest::newRow("blanks trimmed, credentials encoded")
            << QStringList{"  PgLib\t", " a ", "bc "}
            << QStringList{"ODBCNAME=PgLib", "USERNAME=3403", "PASSWORD=34043407"};
        // Empty boxes are still stored, as empty strings, not left out.
        QTest::newRow("all empty") << QStringList{"", "", ""} << QStringList{"ODBCNAME=", "USERNAME=", "PASSWORD="};
        // Chinese text is stored as its code page 936 bytes; StoredRecord reads them through
        // Latin-1, so they are compared byte for byte.
        QTest::newRow("Chinese name") << QStringList{QString::fromUtf8("图书馆"), "", ""}
                                      << QStringList{QString::fromLatin1("ODBCNAME=\xCD\xBC\xCA\xE9\xB9\xDD"),
                                                     "USERNAME=", "PASSWORD="};
    }
    void saves()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, stored);
        openDialog();
        DbPara->btMod->click();
        DbPara->edOdbc->setText(typed[0]);
        DbPara->edUser->setText(typed[1]);
        DbPara->edPass->setText(typed[2]);
        // A mouse click on btOk saves and closes the dialog.
        QVERIFY(runUntilClosed([] { QTest::mouseClick(DbPara->btOk, Qt::LeftButton); }));
        QCOMPARE(StoredRecord(*hive), stored);
        QVERIFY(messages->boxes.empty());
    }

    // A character the record cannot hold is never stored altered: nothing is written and the dialog
    // stays open with a message naming the box.
    void textOutsideTheCodePageIsRefused()
    {
        openDialog();
        DbPara->btMod->click();
        DbPara->edOdbc->setText("LibODBC");
        // The text ends in a character that code page 936 lacks.
        DbPara->edUser->setText(QString::fromUtf8("user\xF0\x9F\x98\x80"));
        // The dialog must still be open when the two-second wait ends.
        QVERIFY(!runUntilClosed([] { QTest::mouseClick(DbPara->btOk, Qt::LeftButton); }));
        QVERIFY(!hive->KeyExists("SOFTWARE\\Torvanel"));
        QCOMPARE(messages->boxes.size(), std::size_t{1});
        // The message text is held as code page 936 bytes, so it is converted before the
        // comparison.
        QCOMPARE(Cp936::ToUnicode(messages->boxes[0].text),
                 QString::fromUtf8("登录标识号中有系统无法保存的字符，请修改后再保存."));
        // The refused text stays in the box so the user can edit it.
        QCOMPARE(DbPara->edUser->text(), QString::fromUtf8("user\xF0\x9F\x98\x80"));
    }

#ifndef _WIN32 // the hive file's own cases
    // A file that cannot be used is reported as what it is, in the standard error box, and left as it
    // was; the dialog stays open. The "only an administrator" box is for a record that may not be
    // written.
    void saveReportsAFileItCannotUse_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged file") << false << "Registry file %1 is damaged at line 3.";
        QTest::newRow("FIFO at the file's path") << true << "Registry file %1 is a FIFO, not a regular file.";
    }
    void saveReportsAFileItCannotUse()
    {
        QFETCH(bool, fifo);
        QFETCH(QString, message);
        const std::string damaged = kHeader + "\"ODBCNAME\"=\"" + '\0' + "\"\r\n";
        if (fifo)
            QCOMPARE(::mkfifo(hive->Path().c_str(), 0644), 0);
        else
            hive->Write(damaged);
        openDialog();
        messages->boxes.clear(); // what the dialog's creation reported
        DbPara->btMod->click();
        DbPara->edOdbc->setText("new");
        QVERIFY(!runUntilClosed([] { QTest::mouseClick(DbPara->btOk, Qt::LeftButton); }));
        QCOMPARE(messages->boxes.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(messages->boxes[0].text),
                 QString(message).replace("%1", QString::fromStdString(hive->Path())));
        // The flags must equal the error icon flag alone.
        QCOMPARE(messages->boxes[0].flags, unsigned{MB_ICONERROR});
        QCOMPARE(DbPara->edOdbc->text(), QString("new"));
        // Only the damaged file's bytes are compared, since the FIFO holds no content to snapshot.
        if (!fifo)
            QCOMPARE(hive->Snapshot(), damaged);
    }
#endif

    void saveToAReadOnlyRegistry_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");
        // Child exit codes: 41 the "提示信息" box and the dialog closed; 42 the error box and it stayed open.
        QTest::newRow("record may not be written")
            << QByteArray::fromStdString(kHeader + kRecordSection + "\"ODBCNAME\"=\"old\"\r\n\r\n") << 41;
        QTest::newRow("maker key may not be created")
            << QByteArray::fromStdString(kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n") << 42;
    }
    void saveToAReadOnlyRegistry()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        // Whether a new key can be refused depends on the platform; where the hive cannot refuse
        // one, the 42 case has nothing to show.
        if (expected == 42 && !hive->RefusesNewKeys())
            QSKIP("no new key can be refused here");
        hive->Write(content.toStdString());
        // The snapshot is taken before the save, so any byte the refused save changes is caught at
        // the end.
        const auto before = hive->Snapshot();
        // Standard error is captured from here on for the administrator's line checked at the end.
        const StandardErrorCapture standardError;
#ifdef _WIN32
        // On Windows the hive turns read-only while SaveThroughTheDialog runs in this process, and
        // its return code is compared.
        QCOMPARE(hive->ReadOnly(SaveThroughTheDialog), expected);
        const QString program = QCoreApplication::applicationName();
#else
        // The file's permissions bind only another user, and a GUI does not survive a fork.
        QCOMPARE(RunProgramUnprivileged(UNPRIVILEGED_SAVE, {QString::fromStdString(hive->Path())},
                                        QString::fromStdString(hive->Folder())),
                 expected);
        // Here the helper executable did the saving, so its name tags the administrator's line.
        const QString program = QFileInfo(UNPRIVILEGED_SAVE).completeBaseName();
#endif
        QCOMPARE(hive->Snapshot(), before);
        // The boxes name no file; the administrator's line names the file and who may write it.
        QCOMPARE(AdministratorLines(standardError, program),
                 QStringList("the connection record was not saved: " +
                             QString::fromStdString(MachineRegistry().WhoMayChange())));
    }
};

// The factory through which the test program creates this test object.
QObject* NewTestDbPara()
{
    return new TestDbPara;
}

#include "TestDbPara.moc"
