/*
 * Checks TDatabase against the ODBC sandbox's data sources: the order of its connect events, its
 * registration in the Default session while it is open, the error an unknown source raises, and a
 * login timeout against a server that never answers.
 */
#include "Database.h"
#include "OdbcSandbox.h"

#include <QTest>

class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    // The sandbox is set up once, before any test opens a data source.
    void initTestCase() { OdbcSandbox::Instance(); }

    void opensBetweenItsEvents()
    {
        TDatabase database(nullptr);
        database.AliasName = "LibODBC";
        database.DatabaseName = "Probe";
        database.LoginPrompt = false;
        std::vector<std::string> order;
        // Each handler records whether the database was already connected when it ran.
        database.BeforeConnect = [&](TObject*) { order.push_back(database.Connected() ? "before, open" : "before"); };
        database.AfterConnect = [&](TObject*) { order.push_back(database.Connected() ? "after, open" : "after"); };
        database.Open();
        QCOMPARE(order, (std::vector<std::string>{"before", "after, open"}));
        // Looking up "probe" finds the database named "Probe", so names match ignoring case; Close
        // removes the entry.
        QCOMPARE(Sessions::FindDatabase("Default", "probe"), &database);
        database.Close();
        QCOMPARE(Sessions::FindDatabase("Default", "Probe"), nullptr);
    }

    void failedOpenSkipsAfterConnect()
    {
        TDatabase database(nullptr);
        database.AliasName = "NoSuchSource";
        database.LoginPrompt = false;
        bool after = false;
        database.AfterConnect = [&](TObject*) { after = true; };
        try {
            database.Open();
            QFAIL("no error raised");
        } catch (const EDatabaseError& error) {
            // IM002 is the ODBC state for a data source name that is not found.
            QCOMPARE(error.SqlState(), std::string("IM002"));
            QVERIFY(error.Message().find("Data source name not found") != std::string::npos);
        }
        QVERIFY(!after);
        QVERIFY(!database.Connected());
    }

    // A server that accepts the connection and never answers ends in an error, not a hang.
    void silentServerEndsInTheLoginTimeout()
    {
        // Skipped where the sandbox has no links, since the silent server is one of them.
        if (!OdbcSandbox::Instance().HasLinks())
            QSKIP("the silent server is a link of the Linux tests");
        TDatabase database(nullptr);
        database.AliasName = "PgSilent";
        database.LoginPrompt = false;
        database.LoginTimeout = 1;
        database.Params.Add("USER NAME=kiosk");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, database.Open());
        QVERIFY(!database.Connected());
    }
};

QObject* NewTestDatabase()
{
    return new TestDatabase;
}

#include "TestDatabase.moc"
