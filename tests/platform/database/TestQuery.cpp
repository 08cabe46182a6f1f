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

// A statement that gives the library the terminals T1, T2 and on, at the addresses 10.0.0.1 and on.
std::string RowsStatement(const std::string& server, int rows)
{
    const auto count = std::to_string(rows);
    return server == "PgLib"
               ? "insert into lib_zizhu select 'T' || g, '10.0.0.' || g from generate_series(1, " + count + ") g"
               : "insert into lib_zizhu select concat('T', seq), concat('10.0.0.', seq) from seq_1_to_" + count;
}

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
                QCOMPARE(error.Message(), std::string("qrList: the database server has sent nothing for 2 seconds; "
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

    // A slow link that keeps delivering is no silent server: the answer is read whole, however much
    // longer than the time-out it takes.
    void aSlowLinkThatDeliversIsReadToTheEnd_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("server");
        if (OdbcSandbox::Instance().HasPostgres())
            QTest::newRow("PostgreSQL") << "PgSlowLink"
                                        << "PgLib";
        if (OdbcSandbox::Instance().HasMariaDb())
            QTest::newRow("MariaDB") << "MySlowLink"
                                     << "MyLib";
    }
    void aSlowLinkThatDeliversIsReadToTheEnd()
    {
        if (!OdbcSandbox::Instance().HasPostgres() && !OdbcSandbox::Instance().HasMariaDb())
            QSKIP("no database servers (on Linux, CTest starts them)");
        QFETCH(QString, dataSource);
        QFETCH(QString, server);
        constexpr int kRows = 6000;
        OdbcSandbox::CreateLibrary(server.toStdString(), {{RowsStatement(server.toStdString(), kRows)}});
        QElapsedTimer timer;
        timer.start();
        LibraryDatabase database(dataSource.toStdString(), 1);
        KioskQuery list("select zz_user, zz_ip from lib_zizhu");
        list.query->Open();
        QCOMPARE(list.query->RecordCount(), std::size_t{kRows});
        // Only an answer that takes longer than the wait allows for silence shows anything here.
        QVERIFY2(timer.elapsed() > 3000, qPrintable(QString::number(timer.elapsed())));
    }

    // However long a value, it is read whole, a part at a time, so that memory follows the data and
    // not the longest value times a block of rows; and no buffer is ever narrower than the width the
    // driver declared, which one driver reads past.
    void longValuesAreReadWhole_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeats");
        const QString unit = QString::fromUtf8("0123456一ð");
        constexpr int kRepeats = 400000; // 3.6 million characters, 5.6 MB in UTF-8
        const QString repeated = QString("'%1', %2").arg(unit).arg(kRepeats);
        QTest::newRow("SQLite, a text of megabytes")
            << "LibODBC"
            << "zz_user char(6), zz_ip text"
            << QString("insert into lib_zizhu values ('LONG', replace(hex(zeroblob(%1)), '00', '%2'))")
                   .arg(kRepeats)
                   .arg(unit)
            << unit << kRepeats;
        if (OdbcSandbox::Instance().HasPostgres())
            QTest::newRow("PostgreSQL, a text of megabytes")
                << "PgLib"
                << "zz_user char(6), zz_ip text"
                << "insert into lib_zizhu select 'LONG', repeat(" + repeated + ")" << unit << kRepeats;
        if (OdbcSandbox::Instance().HasMariaDb()) {
            QTest::newRow("MariaDB, a text of megabytes")
                << "MyLib"
                << "zz_user char(6), zz_ip longtext"
                << "insert into lib_zizhu select 'LONG', repeat(" + repeated + ")" << unit << kRepeats;
            QTest::newRow("MariaDB, a column declared wider than a block binds")
                << "MyLib"
                << "zz_user char(6), zz_ip varchar(5000)"
                << "insert into lib_zizhu values ('LONG', repeat('y', 5000)), ('MID', repeat('x', 2000))"
                << "y" << 5000;
        }
    }
    void longValuesAreReadWhole()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, columns);
        QFETCH(QString, insert);
        QFETCH(QString, unit);
        QFETCH(int, repeats);
        const auto source = dataSource.toStdString();
        OdbcSandbox::CreateLibrary(
            source,
            {{insert.toStdString(), "insert into lib_zizhu values ('SHORT', '1')"}, true, columns.toStdString()});
        LibraryDatabase database(source);
        TComponent owner(nullptr);
        auto* query = owner.Adopt(std::make_unique<TQuery>(&owner));
        query->Name = "qrLong";
        query->DatabaseName = "LibDB";
        query->SQL.Add("select zz_user, zz_ip from lib_zizhu where zz_user in ('LONG', 'SHORT') order by zz_user");
        query->Open();
        QCOMPARE(query->RecordCount(), std::size_t{2});
        std::string expected;
        const auto once = Cp936::FromUnicodeExtended(unit);
        for (int i = 0; i < repeats; ++i)
            expected += once;
        QVERIFY(query->Value(0, 1) == std::optional<std::string_view>(expected));
        QCOMPARE(RightTrimmed(*query, 1, 1), std::string("1"));
    }

    // Each byte that is no UTF-8 in SQLite's text shows as U+FFFD, whether bound in blocks or read in parts.
    void bytesThatAreNoTextShowAsReplacementCharacters_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::newRow("a column of declared width") << "zz_user char(6), zz_ip varchar(60)";
        QTest::newRow("a text column") << "zz_user char(6), zz_ip text";
    }
    void bytesThatAreNoTextShowAsReplacementCharacters()
    {
#ifdef _WIN32
        QSKIP("the SQLite driver built for Windows gives narrow text in the ANSI code page: it is read wide there");
#endif
        QFETCH(QString, columns);
        OdbcSandbox::CreateLibrary(
            "LibODBC",
            {{"insert into lib_zizhu values ('BAD', cast(x'41ff42e4b8' as text))"}, true, columns.toStdString()});
        LibraryDatabase database("LibODBC");
        TComponent owner(nullptr);
        auto* query = owner.Adopt(std::make_unique<TQuery>(&owner));
        query->DatabaseName = "LibDB";
        query->SQL.Add("select zz_ip from lib_zizhu");
        query->Open();
        QCOMPARE(Shown(*query, 0, 0), QString::fromUtf16(u"A\ufffdB\ufffd\ufffd"));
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
        OdbcSandbox::CreateLibrary(server.toStdString(), {{RowsStatement(server.toStdString(), 20000)}});
        QElapsedTimer timer;
        timer.start();
        const auto error = ErrorOfListQuery(dataSource.toStdString(), 20);
        QVERIFY2(error != "<no error>" && error.find("has sent nothing") == std::string::npos, error.c_str());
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
