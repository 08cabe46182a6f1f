/*
 * Runs the program's StartUp routine against a fresh registry hive, application, message-box
 * recorder and window log, which init builds before each test and cleanup releases after it. Each
 * test then checks which form became main, what ConnectStatus holds, what the ODBC sandbox traced
 * and which lines reached standard error. On a successful connection KestruneMain becomes the main
 * form and LibDM is connected. On a failure DbPara stays main and neither KestruneMain nor LibDM
 * exists. Records are written either through WriteConnectionSettings or as raw REGEDIT4 text into
 * the hive, and the PostgreSQL rows are skipped when the sandbox has no cluster.
 */
#include "ConnectionSettings.h"
#include "OdbcSandbox.h"
#include "Startup.h"
#include "TestSupport.h"
#include "dmLibData.h"
#include "frmDbPara.h"
#include "frmFlash.h"
#include "frmKestruneMain.h"
#include "unGlobal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Header plus the record's key line with no values; tests append values, or just a blank line, to
// it.
const std::string kRecordSection = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib]\r\n";

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<HiveFixture> hive;
    // These fixtures are rebuilt in init and released in cleanup, so every test starts with an
    // empty hive, a new application and empty logs.
    std::unique_ptr<ScopedApplication> application;
    std::unique_ptr<MessageBoxRecorder> messages;
    std::unique_ptr<ShownWindows> shown;

    // The sandbox is a single shared instance: its data sources are made once in initTestCase, and
    // its trace is cleared in init so each test sees only its own connection attempts.
    const OdbcSandbox& sandbox() { return OdbcSandbox::Instance(); }

    // The splash was on screen during the attempt and is gone now.
    void verifySplashCameAndWent()
    {
        // shown logs every window that was ever shown and LiveWindows only those still open, so
        // together they prove the splash appeared and then closed; the global Flash pointer must
        // also be back to null.
        QVERIFY(shown->names.contains("Flash"));
        QVERIFY(!LiveWindows().contains("Flash"));
        QCOMPARE(Flash, nullptr);
    }

    // The failure outcome: the parameter dialog is the main form, and neither the main window nor
    // the data module was created.
    void verifyDialogIsMain()
    {
        QVERIFY(DbPara != nullptr);
        QCOMPARE(Application->MainForm(), static_cast<TForm*>(DbPara));
        QCOMPARE(KestruneMain, nullptr);
        QCOMPARE(LibDM, nullptr);
    }

private slots:
    void initTestCase()
    {
        // PgLib is created only when a PostgreSQL cluster is present, the same condition the
        // postgres test checks before it runs.
        OdbcSandbox::CreateLibrary("LibODBC", {});
        if (sandbox().HasPostgres())
            OdbcSandbox::CreateLibrary("PgLib", {});
    }

    void init()
    {
        hive = std::make_unique<HiveFixture>();
        application = std::make_unique<ScopedApplication>();
        messages = std::make_unique<MessageBoxRecorder>();
        shown = std::make_unique<ShownWindows>();
        sandbox().ClearTrace();
    }

    void cleanup()
    {
        // Released in the reverse of the order init made them.
        shown.reset();
        messages.reset();
        application.reset();
        hive.reset();
    }

    // With no record in the hive, StartUp connects to LibODBC as sa with an empty password and
    // writes nothing for the administrator.
    void noRecordUsesTheStoredLogin()
    {
        const StandardErrorCapture standardError;
        StartUp();
        QCOMPARE(AdministratorLines(standardError), QStringList());
        QCOMPARE(ConnectStatus, std::string("OK"));
        QVERIFY(KestruneMain != nullptr);
        QCOMPARE(Application->MainForm(), static_cast<TForm*>(KestruneMain));
        QCOMPARE(LibDM->LibDB->AliasName, std::string("LibODBC"));
        QCOMPARE(LibDM->LibDB->Params.Text(), std::string("USER NAME=sa\nPASSWORD="));
        verifySplashCameAndWent();
        const auto trace = sandbox().Trace();
        // The trace gives each connection argument in brackets with its length, so the empty
        // password shows as [] with length 0.
        QVERIFY(trace.find("Server Name = [LibODBC][length = 7") != std::string::npos);
        QVERIFY(trace.find("User Name = [sa][length = 2") != std::string::npos);
        QVERIFY(trace.find("Authentication = [][length = 0") != std::string::npos);
        QVERIFY(messages->boxes.empty());
    }

    void recordReplacesTheStoredLogin()
    {
        // The values are padded with blanks and a tab, and the Params and trace show them trimmed:
        // " pw " reaches the driver as a 2-character password, traced as **.
        QVERIFY(WriteConnectionSettings(" LibODBC\t", "reader", " pw "));
        StartUp();
        QCOMPARE(ConnectStatus, std::string("OK"));
        QCOMPARE(LibDM->LibDB->Params.Text(), std::string("USER NAME=reader\nPASSWORD=pw"));
        const auto trace = sandbox().Trace();
        QVERIFY(trace.find("User Name = [reader][length = 6") != std::string::npos);
        QVERIFY(trace.find("Authentication = [**][length = 2") != std::string::npos);
    }

    void recordWithoutValuesTriesAnEmptyAlias()
    {
        // A record key with no values yields empty texts, so StartUp still tries to connect with
        // an empty alias, which fails with IM002.
        hive->Write(kRecordSection + "\r\n");
        const StandardErrorCapture standardError;
        StartUp();
        const auto lines = AdministratorLines(standardError);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("cannot connect to the ODBC data source \"\" as \"\": [IM002] "),
                 qPrintable(lines[0]));
        QVERIFY(sandbox().Trace().find("Server Name = [][length = 0") != std::string::npos);
        // After a failure ConnectStatus keeps the connecting message instead of becoming OK.
        QCOMPARE(ConnectStatus, ConnectingMessage());
        verifyDialogIsMain();
        verifySplashCameAndWent();
        QVERIFY(messages->boxes.empty());
    }

    // Whatever fails, the administrator reads on standard error what was tried and what the driver
    // manager or the driver answered, with its SQLSTATE; never the password.
    void postgres_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sqlState"); // empty: it connects
        QTest::addColumn<QString>("says");
        // Each row pairs a data source and password with the SQLSTATE and driver phrase that the
        // administrator line must carry.
        QTest::newRow("sound login") << "PgLib" << OdbcSandbox::kServerPassword << ""
                                     << "";
        QTest::newRow("wrong password") << "PgLib"
                                        << "wrong-pass"
                                        << "08001"
                                        << "password authentication failed for user \"kiosk\"";
        QTest::newRow("data source that does not exist") << "NoSuchSource" << OdbcSandbox::kServerPassword << "IM002"
                                                         << "Data source name not found";
        QTest::newRow("stopped server") << "PgStopped" << OdbcSandbox::kServerPassword << "08001"
                                        << "Connection refused";
    }
    void postgres()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, password);
        QFETCH(QString, sqlState);
        QFETCH(QString, says);
        if (!sandbox().HasPostgres())
            QSKIP("no PostgreSQL cluster (on Linux, CTest starts one)");
        QVERIFY(WriteConnectionSettings(dataSource.toStdString(), OdbcSandbox::kServerUser, password.toStdString()));
        const StandardErrorCapture standardError;
        StartUp();
        verifySplashCameAndWent();
        QVERIFY(messages->boxes.empty());
        const auto lines = AdministratorLines(standardError);
        if (sqlState.isEmpty()) {
            QCOMPARE(ConnectStatus, std::string("OK"));
            QCOMPARE(Application->MainForm(), static_cast<TForm*>(KestruneMain));
            QVERIFY(LibDM->LibDB->Connected());
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(ConnectStatus, ConnectingMessage());
            verifyDialogIsMain();
            QCOMPARE(lines.size(), 1);
            // The line quotes the data source and user, then gives the SQLSTATE in brackets; the
            // driver's text follows it and must include the row's phrase, and the password must
            // not appear anywhere in the line.
            QVERIFY2(lines[0].startsWith(QString("cannot connect to the ODBC data source \"%1\" as \"%2\": [%3] ")
                                             .arg(dataSource, OdbcSandbox::kServerUser, sqlState)),
                     qPrintable(lines[0]));
            QVERIFY2(lines[0].contains(says), qPrintable(lines[0]));
            QVERIFY(!lines[0].contains(password));
        }
    }

    // The same on SQLite, and a data source's name stays on its one line.
    void sqliteFailuresAreExplained_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sqlState");
        QTest::newRow("data source that does not exist") << "NoSuchSource"
                                                         << "NoSuchSource"
                                                         << "IM002";
        // Control characters in the name are printed as \xNN escapes so the report stays on one
        // line: the line break becomes \x0A and ESC becomes \x1B.
        QTest::newRow("line break in the name") << "No\nSuch\x1bSource"
                                                << "No\\x0ASuch\\x1BSource"
                                                << "IM002";
#ifndef _WIN32 // a data source of the sandbox's own
        // Unlike an unknown name, which gives IM002, this data source exists but fails with HY000.
        QTest::newRow("database file that is not there") << "LibNoFile"
                                                         << "LibNoFile"
                                                         << "HY000";
#endif
    }
    void sqliteFailuresAreExplained()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, shown);
        QFETCH(QString, sqlState);
        // The password "secret" is written only so the last check can prove it never reaches
        // standard error.
        QVERIFY(WriteConnectionSettings(dataSource.toStdString(), "reader", "secret"));
        const StandardErrorCapture standardError;
        StartUp();
        verifyDialogIsMain();
        const auto lines = AdministratorLines(standardError);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines[0].startsWith(
                QString("cannot connect to the ODBC data source \"%1\" as \"reader\": [%2] ").arg(shown, sqlState)),
            qPrintable(lines[0]));
        QVERIFY(!lines[0].contains("secret"));
    }

    // A record that cannot be used fails before the splash; start-up says nothing, and the dialog's
    // own reading of the record reports it.
    void unusableRecordShowsNoSplash_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // A DWORD where text is expected makes reading the record raise before any connection is
        // attempted.
        QTest::newRow("USERNAME stored as a number")
            << QByteArray::fromStdString(kRecordSection +
                                         "\"ODBCNAME\"=\"LibODBC\"\r\n\"USERNAME\"=dword:00000001\r\n\r\n")
            << "Invalid data type for 'USERNAME'";
#ifndef _WIN32 // the hive file's own case
        QTest::newRow("damaged registry file")
            << QByteArray("REGEDIT4\r\n\r\n\"ODBCNAME\"=\"") + QByteArray(1, '\0') + "\"\r\n"
            << "Registry file %1 is damaged at line 3.";
#endif
    }
    void unusableRecordShowsNoSplash()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        hive->Write(content.toStdString());
        const StandardErrorCapture standardError;
        StartUp();
        // No splash, an empty ConnectStatus and no SQLConnect in the trace together show the
        // failure came before the connection step.
        QVERIFY(!shown->names.contains("Flash"));
        QCOMPARE(ConnectStatus, std::string());
        verifyDialogIsMain();
        QVERIFY(sandbox().Trace().find("SQLConnect") == std::string::npos);
        QCOMPARE(messages->boxes.size(), std::size_t{1});
#ifndef _WIN32
        // Only the non-Windows message names the hive file, so the placeholder is filled with its
        // path here.
        message.replace("%1", QString::fromStdString(hive->Path()));
#endif
        QCOMPARE(QString::fromStdString(messages->boxes[0].text), message);
        QCOMPARE(messages->boxes[0].flags, unsigned{MB_ICONERROR});
        // The box adds a full stop to the message; the line has it as it was raised.
        if (message.endsWith('.'))
            message.chop(1);
        QCOMPARE(AdministratorLines(standardError),
                 QStringList("cannot read the connection record HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvanel\\Lib in " +
                             QString::fromStdString(MachineRegistry().Where()) + ": " + message));
    }

    void storedParametersTakeEffectAtTheNextStart()
    {
        // A record that cannot connect makes the dialog main; the timer callback runs once Run
        // enters the event loop, presses btMod, fills the three fields and presses btOk, and Run
        // must then return 0 with the application terminated.
        QVERIFY(WriteConnectionSettings("NoSuchSource", "", ""));
        StartUp();
        verifyDialogIsMain();
        QTimer::singleShot(0, [] {
            DbPara->btMod->click();
            DbPara->edOdbc->setText("LibODBC");
            DbPara->edUser->setText("reader");
            DbPara->edPass->setText("secret");
            DbPara->btOk->click();
        });
        QCOMPARE(Application->Run(), 0);
        QVERIFY(Application->Terminated());
        QVERIFY(messages->boxes.empty());

        // A second ScopedApplication stands for the next start; StartUp now reads the saved record
        // and connects with it.
        application.reset();
        application = std::make_unique<ScopedApplication>();
        StartUp();
        QCOMPARE(Application->MainForm(), static_cast<TForm*>(KestruneMain));
        QCOMPARE(LibDM->LibDB->AliasName, std::string("LibODBC"));
        QCOMPARE(LibDM->LibDB->Params.Text(), std::string("USER NAME=reader\nPASSWORD=secret"));
    }

    void closingTheMainWindowEndsTheProgramWithZero()
    {
        StartUp();
        // Closing the main form must end Run with 0, and destroying the application afterwards
        // must reset the global KestruneMain and LibDM pointers.
        QTimer::singleShot(0, [] { Application->MainForm()->close(); });
        QCOMPARE(Application->Run(), 0);
        QVERIFY(Application->Terminated());
        application.reset();
        QCOMPARE(KestruneMain, nullptr);
        QCOMPARE(LibDM, nullptr);
    }
};

QObject* NewTestStartup()
{
    // The object is created on the heap and handed to the caller.
    return new TestStartup;
}

#include "TestStartup.moc"
