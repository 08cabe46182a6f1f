#include "Cp936.h"
#include "DataSet.h"
#include "LibraryDatabase.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <clocale>
#include <tuple>

#include <memory>

namespace {

// A query owning the persistent fields zz_user and zz_ip, like the viewer's list.
struct KioskQuery {
    TComponent owner{nullptr};
    TQuery* query;

    explicit KioskQuery(const std::string& sql) : query(owner.Adopt(std::make_unique<TQuery>(&owner)))
    {
        query->Name = "qrList";
        query->DatabaseName = "LibDB";
        query->SQL.Add(sql);
        for (const char* fieldName : {"zz_user", "zz_ip"}) {
            auto* field = owner.Adopt(std::make_unique<TStringField>(&owner));
            field->FieldName = fieldName;
            field->FixedChar = true;
            field->SetDataSet(query);
        }
    }
};

// A value of the open result, trailing blanks of fixed-width columns dropped.
std::string RightTrimmed(const TDataSet& dataSet, std::size_t record, std::size_t field)
{
    const auto value = dataSet.Value(record, field);
    if (!value)
        return "<null>";
    return std::string(value->substr(0, value->find_last_not_of(' ') + 1));
}

// The text of a value as the grid shows it.
QString Shown(const TDataSet& dataSet, std::size_t record, std::size_t field)
{
    const auto value = dataSet.Value(record, field);
    return value ? Cp936::ToUnicode(*value) : QString("<null>");
}

// Characters whose GBK bytes happen to be valid UTF-8 (一 is D2 BB, 楼 C2 A5), other Chinese text,
// ASCII, and, where the database can hold them, characters that code page 936 lacks.
const QString kGbkText = QString::fromUtf8("一楼 伟强平雪山隆路陆卢 三楼阅览室 Room 3");
const QString kBeyondGbk = QString::fromUtf8("\xF0\xA0\x80\x80\xF0\x9F\x98\x80한국");

// Runs a query on a data source through the relays' misbehaving links and gives its error.
std::string ErrorOfListQuery(const std::string& dataSource, unsigned timeout)
{
    LibraryDatabase database(dataSource, timeout);
    KioskQuery list("select zz_user, zz_ip from lib_zizhu");
    try {
        list.query->Open();
    } catch (const EDatabaseError& error) {
        return error.Message();
    }
    return "<no error>";
}

} // namespace

class TestQuery : public QObject {
    Q_OBJECT

private slots:
    void readsEveryRowWhole_data()
    {
        QTest::addColumn<QString>("dataSource");
        AddDriverRows("rows", [](QTestData&) {});
    }
    void readsEveryRowWhole()
    {
        QFETCH(QString, dataSource);
        const std::string chinese = "\xCD\xBC\xCA\xE9\xB9\xDD"; // 图书馆 in code page 936
        std::vector<std::string> inserts;
        for (int i = 0; i < 150; ++i) // more rows than one block holds
            inserts.push_back("insert into lib_zizhu values ('T" + std::to_string(1000 + i) + "', '10.0.0." +
                              std::to_string(i) + "')");
        inserts.push_back("insert into lib_zizhu values ('NULLIP', null)");
        inserts.push_back("insert into lib_zizhu values ('CHN', '" + Cp936::ToUtf8(chinese) + "')");
        OdbcSandbox::CreateLibrary(dataSource.toStdString(), {inserts});
        LibraryDatabase database(dataSource.toStdString());
        KioskQuery list("select zz_user, zz_ip from lib_zizhu order by zz_user");
        list.query->Open();
        const auto& result = *list.query;
        QCOMPARE(result.RecordCount(), std::size_t{152});
        QCOMPARE(RightTrimmed(result, 0, 0), std::string("CHN"));
        QCOMPARE(RightTrimmed(result, 0, 1), chinese);
        QCOMPARE(RightTrimmed(result, 1, 1), std::string("<null>"));
        QCOMPARE(RightTrimmed(result, 151, 1), std::string("10.0.0.149"));
    }

    // SQLite keeps whatever it is given, whatever width a column declares.
    void valuesLongerThanTheDeclaredWidthAreNotCut()
    {
        const std::string longIp(300, '9');
        OdbcSandbox::CreateLibrary("LibODBC", {{"insert into lib_zizhu values ('LONG', '" + longIp + "')",
                                                "insert into lib_zizhu values ('SHORT', '1')"}});
        LibraryDatabase database("LibODBC");
        KioskQuery list("select zz_user, zz_ip from lib_zizhu order by zz_user");
        list.query->Open();
        QCOMPARE(list.query->Value(0, 1), std::optional<std::string_view>(longIp));
        QCOMPARE(list.query->Value(1, 1), std::optional<std::string_view>("1"));
    }

    void fieldErrors_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        AddDriverRows("missing column", [](QTestData& row) {
            row << "zz_user char(6), zz_ip char(24)"
                << "select zz_user from lib_zizhu"
                << "qrList: Field 'zz_ip' not found";
        });
        AddDriverRows("integer column", [](QTestData& row) {
            row << "zz_user char(6), zz_ip integer"
                << "select zz_user, zz_ip from lib_zizhu"
                << "qrList: Type mismatch for field 'zz_ip', expecting: String actual: Integer";
        });
    }
    void fieldErrors()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, columns);
        QFETCH(QString, sql);
        QFETCH(QString, message);
        OdbcSandbox::CreateLibrary(dataSource.toStdString(), {{}, true, columns.toStdString()});
        LibraryDatabase database(dataSource.toStdString());
        KioskQuery list(sql.toStdString());
        try {
            list.query->Open();
            QFAIL("no error raised");
        } catch (const EDatabaseError& error) {
            QCOMPARE(QString::fromStdString(error.Message()), message);
        }
        QVERIFY(!list.query->Active());
    }

    // Each driver decodes its database's own text: nothing is guessed from the bytes. Under the C
    // locale the driver manager once turned the Chinese of a statement into something else for the
    // SQLite driver, and the statement silently matched nothing.
    void readsTextExactly_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale"); // empty: the test's own
        AddDriverRows("text", [](QTestData& row) { row << kGbkText + kBeyondGbk << QString(); });
        if (OdbcSandbox::Instance().HasMariaDb())
            QTest::newRow("MariaDB, a gbk database over a gbk connection") << "MyLibGbk" << kGbkText << QString();
        QTest::newRow("SQLite, under the C locale") << "LibODBC" << kGbkText << "C";
    }
    void readsTextExactly()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, text);
        QFETCH(QString, locale);
        const std::string before = std::setlocale(LC_ALL, nullptr);
        const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, before.c_str()); });
        if (!locale.isEmpty())
            std::setlocale(LC_ALL, locale.toLatin1().constData());
        const auto source = dataSource.toStdString();
        OdbcSandbox::CreateLibrary(source, {{"insert into lib_zizhu values ('ZZ01', '" + text.toStdString() + "')"},
                                            true,
                                            "zz_user char(6), zz_ip varchar(60)"});
        LibraryDatabase database(source);
        KioskQuery list("select zz_user, zz_ip from lib_zizhu where zz_ip like '%" +
                        Cp936::FromUnicode(QString::fromUtf8("阅览室")).value() + "%'");
        list.query->Open();
        QCOMPARE(list.query->RecordCount(), std::size_t{1});
        QCOMPARE(Shown(*list.query, 0, 1), text);
    }

    // PostgreSQL pads CHAR(n) to its width; MariaDB and SQLite give the value as stored.
    void fixedWidthPadding_data()
    {
        QTest::addColumn<QString>("dataSource");
        AddDriverRows("char(6)", [](QTestData&) {});
    }
    void fixedWidthPadding()
    {
        QFETCH(QString, dataSource);
        const auto source = dataSource.toStdString();
        OdbcSandbox::CreateLibrary(source,
                                   {{QString::fromUtf8("insert into lib_zizhu values ('一楼', '1')").toStdString()}});
        LibraryDatabase database(source);
        KioskQuery list("select zz_user, zz_ip from lib_zizhu");
        list.query->Open();
        const QString expected = QString::fromUtf8("一楼") + (source == "PgLib" ? QString(4, ' ') : QString());
        QCOMPARE(Shown(*list.query, 0, 0), expected);
    }

    // A server that stops answering after the login ends the wait with an error within the
    // statement's time-out and a little more; the connection is then given up, and letting it go
    // does not wait for the server either.
    void silentServerEndsInAnErrorInTime_data()
    {
        QTest::addColumn<QString>("dataSource");
        if (OdbcSandbox::Instance().HasPostgres())
            QTest::newRow("PostgreSQL") << "PgHeldSilent";
        if (OdbcSandbox::Instance().HasMariaDb())
            QTest::newRow("MariaDB") << "MyHeldSilent";
    }
    void silentServerEndsInAnErrorInTime()
    {
        if (!OdbcSandbox::Instance().HasPostgres() && !OdbcSandbox::Instance().HasMariaDb())
            QSKIP("no database servers (on Linux, CTest starts them)");
        QFETCH(QString, dataSource);
        OdbcSandbox::CreateLibrary(dataSource.startsWith("Pg") ? "PgLib" : "MyLib", {});
        QElapsedTimer timer;
        timer.start();
        std::string second;
        {
            LibraryDatabase database(dataSource.toStdString(), 1);
            KioskQuery list("select zz_user, zz_ip from lib_zizhu");
            try {
                list.query->Open();
                QFAIL("no error raised");
            } catch (const EDatabaseError& error) {
                QCOMPARE(error.Message(), std::string("qrList: the database server did not answer within 2 seconds; "
                                                      "the connection to it has been given up"));
            }
            QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
            KioskQuery again("select zz_user, zz_ip from lib_zizhu");
            try {
                again.query->Open();
            } catch (const EDatabaseError& error) {
                second = error.Message();
            }
        }
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(second.find("given up earlier") != std::string::npos, second.c_str());
    }

    // A link that is cut right after the login, or in the middle of a large answer, ends in the
    // driver's error.
    void cutLinkEndsInTheDriversError_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("server");
        for (const auto& [prefix, server, present] :
             {std::tuple{"Pg", "PgLib", OdbcSandbox::Instance().HasPostgres()},
              std::tuple{"My", "MyLib", OdbcSandbox::Instance().HasMariaDb()}}) {
            if (!present)
                continue;
            QTest::addRow("%s, at the first statement", server) << QString(prefix) + "CutAtStatement" << server;
            QTest::addRow("%s, in the answer", server) << QString(prefix) + "CutInTheAnswer" << server;
        }
    }
    void cutLinkEndsInTheDriversError()
    {
        if (!OdbcSandbox::Instance().HasPostgres() && !OdbcSandbox::Instance().HasMariaDb())
            QSKIP("no database servers (on Linux, CTest starts them)");
        QFETCH(QString, dataSource);
        QFETCH(QString, server);
        const std::string rows = server == "PgLib" ? "insert into lib_zizhu select 'T' || g, '10.0.0.' || g "
                                                     "from generate_series(1, 20000) g"
                                                   : "insert into lib_zizhu select concat('T', seq), "
                                                     "concat('10.0.0.', seq) from seq_1_to_20000";
        OdbcSandbox::CreateLibrary(server.toStdString(), {{rows}});
        QElapsedTimer timer;
        timer.start();
        const auto error = ErrorOfListQuery(dataSource.toStdString(), 20);
        QVERIFY2(error != "<no error>" && error.find("did not answer") == std::string::npos, error.c_str());
        QVERIFY(timer.elapsed() < 10000);
    }

    // Once read, the result holds nothing on the server: a change that needs the table to itself
    // goes through while the data set is still open.
    void openResultHoldsNoLock()
    {
        if (!OdbcSandbox::Instance().HasPostgres())
            QSKIP("no PostgreSQL cluster (on Linux, CTest starts one)");
        OdbcSandbox::CreateLibrary("PgLib", {{"insert into lib_zizhu values ('A', '1')"}});
        LibraryDatabase database("PgLib");
        KioskQuery list("select zz_user, zz_ip from lib_zizhu");
        list.query->Open();
        OdbcSandbox::Execute("PgLib", {"set lock_timeout = '2s'", "alter table lib_zizhu add column extra integer"});
        QVERIFY(list.query->Active());
    }
};

QObject* NewTestQuery()
{
    return new TestQuery;
}

#include "TestQuery.moc"
